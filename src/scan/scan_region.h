// The records of a scan: what to look for, and a region found.
#pragma once

#include <cstdint>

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

// Whether two regions share a byte.
inline bool regions_overlap(const ScanRegion &a, const ScanRegion &b) {
    return a.offset < b.offset + b.length && b.offset < a.offset + a.length;
}
