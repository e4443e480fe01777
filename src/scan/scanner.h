// Finding the raw pictures in a run of bytes: a cheap pass over every block marks the
// stretches whose neighbouring pixels are alike in some format; the width finder ranks the
// formats and widths of each stretch; the rows that match their neighbours one row on mark
// where each picture begins and ends. The work is shared among threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct ScanOptions {
    uint16_t format_mask = 0x1FF; // bit f: format index f is looked for
    uint32_t min_rows = 16;
    uint32_t min_width = 8;
    uint32_t max_width = 4096;
    unsigned threads = 0; // 0: one per core
};

struct ScanRegion {
    uint64_t offset; // first byte, from the start of the bytes scanned
    uint8_t bit;     // 7 to 0: bit of that byte where the first pixel begins
    uint64_t length; // bytes covered, the first and the last partly for narrow formats
    uint16_t format; // index in the format table
    uint32_t width;  // pixels per row
    uint64_t rows;
    double score; // 0 to 1
};

// Read by another thread while a scan runs: bytes done so far and regions found.
struct ScanProgress {
    std::atomic<uint64_t> bytes_scanned{0};
    std::atomic<uint64_t> regions_found{0};
};

// The regions of bytes[0, length) in file order, none overlapping another.
std::vector<ScanRegion> scan_bytes(const uint8_t *bytes, size_t length, const ScanOptions &options,
                                   ScanProgress *progress);
