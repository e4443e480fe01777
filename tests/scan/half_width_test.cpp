// Regions whose rows are two rows of a picture side by side, read again at half their width;
// pictures at their own width, and rows whose halves are two parts of a strip, kept.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scan/half_width.h"

namespace {

// A 1-bit drawing on white, width pixels a row: a box outline and lines of random words, as a
// screenshot's text. The rows packed from bit 7 of the first byte on, padded at the end.
std::vector<uint8_t> drawing(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bits(size_t{width} * height, 1);
    const auto dark = [&](uint32_t x, uint32_t y) { bits[size_t{y} * width + x] = 0; };
    for (uint32_t y = 4; y + 4 < height; ++y) {
        dark(6, y);
        dark(width - 7, y);
    }
    for (uint32_t x = 6; x + 6 < width; ++x) {
        dark(x, 4);
        dark(x, height - 5);
    }
    // Words of random length and gaps, each letter a column pattern of its own.
    std::mt19937 generator(5);
    for (uint32_t y = 10; y + 12 < height; y += 9) {
        uint32_t x = 14;
        while (x + 30 < width) {
            const uint32_t letters = 2 + generator() % 7;
            for (uint32_t k = 0; k < letters; ++k, x += 5) {
                const uint32_t shape = generator();
                for (uint32_t bit = 0; bit < 16; ++bit) {
                    if ((shape >> bit) & 1U) {
                        dark(x + bit % 4, y + bit / 4);
                    }
                }
            }
            x += 4 + generator() % 9;
        }
    }
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | bits[i] << (7 - i % 8));
    }
    return bytes;
}

// An 8-bit picture whose right half is its left half, brighter by a step: two parts of a strip
// side by side, whose rows at half the width, the other part beside it, predict well but match
// worse than the part's own next row.
std::vector<uint8_t> two_parts(uint32_t half, uint32_t height) {
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t part = 0; part < 2; ++part) {
            for (uint32_t x = 0; x < half; ++x) {
                const double level = 80 + 40 * std::sin(x / 6.0 + y / 3.0) + 60.0 * part;
                pixels.push_back(static_cast<uint8_t>(level));
            }
        }
    }
    return pixels;
}

TEST(HalfWidth, RowsOfTwoRowsReadAtHalfTheirWidth) {
    const std::vector<uint8_t> ink = drawing(720, 90);
    const std::vector<uint8_t> parts = two_parts(54, 40);
    struct Case {
        std::string name;
        const std::vector<uint8_t> &bytes;
        ScanRegion region;
        uint32_t width;
    };
    const Case cases[] = {
        {"a 1-bit drawing read at twice its width", ink, {0, 7, ink.size(), 0, 1440, 45, 0.8}, 720},
        {"the drawing at its own width", ink, {0, 7, ink.size(), 0, 720, 90, 0.8}, 720},
        {"two parts of a strip side by side", parts, {0, 7, parts.size(), 4, 108, 40, 0.8}, 108},
    };
    for (const Case &one : cases) {
        const ScanRegion read =
            at_half_width(one.bytes.data(), one.bytes.size(), one.region, ScanOptions{});
        EXPECT_EQ(read.width, one.width) << one.name;
        EXPECT_EQ(read.rows, one.region.rows * one.region.width / read.width) << one.name;
        EXPECT_EQ(read.offset, one.region.offset) << one.name;
        EXPECT_EQ(read.length, one.region.length) << one.name;
    }
}

} // namespace
