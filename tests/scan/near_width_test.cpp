// Regions in pixels smaller than a byte read at a width a pixel or two off their own, read at
// their own; those at their own width and in larger pixels kept.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scan/near_width.h"
#include "scan/scan_region.h"

namespace {

// A 1-bit drawing on white, width pixels a row: columns of boxes with a word in each, as a
// screenshot's buttons. The rows packed from bit 7 of the first byte on, padded at the end.
std::vector<uint8_t> buttons(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bits(size_t{width} * height, 1);
    const auto dark = [&](uint32_t x, uint32_t y) { bits[size_t{y} * width + x] = 0; };
    std::mt19937 generator(7);
    for (uint32_t top = 3; top + 18 < height; top += 22) {
        for (uint32_t left = 4; left + 40 < width; left += 50) {
            for (uint32_t y = top; y < top + 16; ++y) {
                dark(left, y);
                dark(left + 39, y);
            }
            for (uint32_t x = left; x < left + 40; ++x) {
                dark(x, top);
                dark(x, top + 15);
            }
            for (uint32_t x = left + 4; x + 4 < left + 36; x += 5) {
                const uint32_t shape = generator();
                for (uint32_t cell = 0; cell < 16; ++cell) {
                    if ((shape >> cell) & 1U) {
                        dark(x + cell % 4, top + 5 + cell / 4);
                    }
                }
            }
        }
    }
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | bits[i] << (7 - i % 8));
    }
    return bytes;
}

TEST(NearWidth, ReadAtItsOwnWidth) {
    const std::vector<uint8_t> picture = buttons(159, 120);
    const uint64_t size = picture.size();
    struct Case {
        std::string name;
        ScanRegion region;
        uint32_t width;
    };
    const Case cases[] = {
        {"a pixel wider", {0, 7, size, 0, 160, size * 8 / 160, 0.8}, 159},
        {"two pixels narrower", {0, 7, size, 0, 157, size * 8 / 157, 0.8}, 159},
        {"at its own width", {0, 7, size, 0, 159, 120, 0.8}, 159},
        {"in pixels of a byte", {0, 7, size, 4, 20, size / 20, 0.8}, 20},
    };
    const ScanOptions options;
    for (const Case &one : cases) {
        const ScanRegion read = at_near_width(picture.data(), picture.size(), one.region, options);
        EXPECT_EQ(read.width, one.width) << one.name;
        EXPECT_EQ(read.format, one.region.format) << one.name;
        EXPECT_EQ(read.rows, size * 8 / (uint64_t{read.width} * (read.format == 0 ? 1 : 8)))
            << one.name;
    }
}

} // namespace
