// 1-bit readings of 2-bit drawings, whose bits come in pairs, told from 1-bit pictures; and
// such a drawing found in its own pixels.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scan/bit_pairs.h"
#include "scan/region_filter.h"
#include "scan/scan_fixtures.h"
#include "scan/scan_region.h"

namespace {

// A drawing of black boxes on white with a word in each, in pixels of bits bits (1 or 2), width
// pixels a row, the letters' strokes two pixels wide: in 2 bits its pixels are of the darkest
// and lightest levels but for one in twelve of its dark ones, a gray level at a stroke's edge.
// The rows packed from bit 7 of the first byte on.
std::vector<uint8_t> drawing(unsigned bits, uint32_t width, uint32_t height) {
    const unsigned white = (1U << bits) - 1;
    std::vector<unsigned> pixels(size_t{width} * height, white);
    std::mt19937 generator(11);
    const auto dark = [&](uint32_t x, uint32_t y) {
        pixels[size_t{y} * width + x] = bits == 2 && generator() % 12 == 0 ? 1 : 0;
    };
    for (uint32_t top = 4; top + 24 < height; top += 30) {
        for (uint32_t left = 4 + generator() % 9; left + 90 < width;
             left += 100 + generator() % 20) {
            for (uint32_t x = left; x < left + 80; ++x) {
                dark(x, top);
                dark(x, top + 20);
            }
            for (uint32_t y = top; y <= top + 20; ++y) {
                dark(left, y);
                dark(left + 79, y);
            }
            for (uint32_t x = left + 6 + generator() % 3; x + 14 < left + 80;
                 x += 7 + generator() % 4) {
                const uint32_t shape = generator();
                for (uint32_t cell = 0; cell < 15; ++cell) {
                    if ((shape >> cell) & 1U) {
                        dark(x + cell % 3 * 2, top + 8 + cell / 3);
                        dark(x + cell % 3 * 2 + 1, top + 8 + cell / 3);
                    }
                }
            }
        }
    }
    std::vector<uint8_t> bytes((pixels.size() * bits + 7) / 8, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t bit = i * bits;
        bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | pixels[i] << (8 - bits - bit % 8));
    }
    return bytes;
}

// The bytes one bit on: the pairs of each pixel then straddle the even bits.
std::vector<uint8_t> a_bit_on(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> shifted(bytes.size(), 0xFF);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned next = i + 1 < bytes.size() ? bytes[i + 1] : 0xFFU;
        shifted[i] = static_cast<uint8_t>(bytes[i] << 1U | next >> 7U);
    }
    return shifted;
}

ScanRegion one_bit(const std::vector<uint8_t> &bytes, uint32_t width) {
    return {0, 7, bytes.size(), 0, width, bytes.size() * 8 / width, 0.8};
}

TEST(BitPairs, ShownByTwoBitPixelsOnly) {
    const std::vector<uint8_t> two_bits = drawing(2, 320, 64);
    const std::vector<uint8_t> one_bit_drawing = drawing(1, 640, 64);
    const std::vector<uint8_t> plain(5120, 0xFF);
    const std::vector<uint8_t> noise = random_bytes(5120, 3);
    struct Case {
        std::string name;
        const std::vector<uint8_t> &bytes;
        ScanRegion region;
        bool pairs;
    };
    const std::vector<uint8_t> shifted = a_bit_on(two_bits);
    const Case cases[] = {
        {"a 2-bit drawing read in 1 bit", two_bits, one_bit(two_bits, 640), true},
        {"its bits one on, the pairs straddling", shifted, one_bit(shifted, 640), false},
        {"a 1-bit drawing of strokes two pixels wide", one_bit_drawing,
         one_bit(one_bit_drawing, 640), false},
        {"random bits", noise, one_bit(noise, 640), false},
        {"plain white, no changes to tell", plain, one_bit(plain, 640), false},
        {"the drawing in its own 2 bits",
         two_bits,
         {0, 7, two_bits.size(), 1, 320, 64, 0.8},
         false},
    };
    for (const Case &one : cases) {
        EXPECT_EQ(shows_bit_pairs(one.bytes.data(), one.bytes.size(), one.region), one.pairs)
            << one.name;
    }
}

// Read in 1 bit at twice its width, the drawing is smoother pixel by pixel than in its own
// pixels; a region in its own 2 bits stays in them, one of a 1-bit drawing read in 2 bits is
// read in 1.
TEST(BitPairs, KeepATwoBitDrawingInItsOwnPixels) {
    const std::vector<uint8_t> two_bits = drawing(2, 400, 160);
    const std::vector<uint8_t> one_bit_drawing = drawing(1, 800, 160);
    const ScanOptions options;
    const ScanRegion own{0, 7, two_bits.size(), 1, 400, 160, 0.8};
    const ScanRegion kept = in_smaller_pixels(two_bits.data(), two_bits.size(), own, options);
    EXPECT_EQ(kept.format, 1);
    EXPECT_EQ(kept.width, 400U);
    const ScanRegion halves{0, 7, one_bit_drawing.size(), 1, 400, 160, 0.8};
    const ScanRegion read =
        in_smaller_pixels(one_bit_drawing.data(), one_bit_drawing.size(), halves, options);
    EXPECT_EQ(read.format, 0);
    EXPECT_EQ(read.width, 800U);
}

} // namespace
