// What the scan's tests share: random bytes, the distance between two offsets, and a scan
// with the default options on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "scan/scanner.h"

inline std::vector<uint8_t> random_bytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &byte : bytes) {
        byte = static_cast<uint8_t>(generator());
    }
    return bytes;
}

// How far apart two offsets are.
inline long distance(uint64_t a, uint64_t b) {
    return std::abs(static_cast<long>(a) - static_cast<long>(b));
}

// The regions the scan finds in file with its default options, on one thread.
inline std::vector<ScanRegion> scan_on_one_thread(const std::vector<uint8_t> &file) {
    ScanOptions options;
    options.threads = 1;
    return scan_bytes(file.data(), file.size(), options, nullptr);
}
