// Fuzzes scan_bytes over arbitrary bytes and options, the bytes allocated at exactly their
// size so that the sanitizers see any read past either end. Every region must lie within the
// bytes, in file order and clear of the next, with a format of the table, a width within the
// range asked for, its rows at least the least asked for and a score from 0 to 1.
// Input: a 4-byte options header, then the bytes to scan.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/pixel_formats.h"
#include "scan/scanner.h"

static constexpr size_t HEADER_SIZE = 4;

static ScanOptions options_of(const uint8_t *header) {
    ScanOptions options;
    options.format_mask =
        static_cast<uint16_t>(((header[0] | header[1] << 8) & 0x1FF) | 1U << (header[0] % 9));
    options.min_rows = 1 + header[2] % 32;
    options.min_width = 1 + header[3] % 16;
    options.max_width = options.min_width + (header[3] >> 4) * 64;
    options.threads = 1;
    return options;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEADER_SIZE) {
        return 0;
    }
    const ScanOptions options = options_of(data);
    const size_t length = size - HEADER_SIZE;
    std::vector<uint8_t> bytes(data + HEADER_SIZE, data + size);
    const std::vector<ScanRegion> regions = scan_bytes(bytes.data(), length, options, nullptr);
    uint64_t end_of_last = 0;
    for (const ScanRegion &region : regions) {
        const bool inside = region.length > 0 && region.offset + region.length <= length;
        const bool in_order = region.offset >= end_of_last;
        const bool asked = region.format < FORMAT_COUNT &&
                           (options.format_mask & (1U << region.format)) != 0 &&
                           region.width >= options.min_width && region.width <= options.max_width &&
                           region.rows >= options.min_rows && region.bit <= 7;
        const bool scored = region.score >= 0.0 && region.score <= 1.0;
        if (!inside || !in_order || !asked || !scored) {
            std::abort();
        }
        end_of_last = region.offset + region.length;
    }
    return 0;
}
