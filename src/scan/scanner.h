// Finding the raw pictures in a run of bytes: a cheap pass over every block marks the
// stretches whose neighbouring pixels are alike in some format; the width finder ranks the
// formats and widths of each stretch; the rows that match their neighbours one row on mark
// where each picture begins and ends. The work is shared among threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scan_region.h"

// Read by another thread while a scan runs: bytes done so far and regions found.
struct ScanProgress {
    std::atomic<uint64_t> bytes_scanned{0};
    std::atomic<uint64_t> regions_found{0};
};

// The regions of bytes[0, length) in file order, none overlapping another.
std::vector<ScanRegion> scan_bytes(const uint8_t *bytes, size_t length, const ScanOptions &options,
                                   ScanProgress *progress);
