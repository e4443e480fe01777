// Which rows beside a picture in pixels narrower than a byte may be its black margin's
// (margin_tips.h).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "scan/margin_tips.h"
#include "scan/part_rows.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"

namespace {

constexpr uint16_t GRAY1 = 0;
constexpr uint16_t GRAY2 = 1;
constexpr uint16_t GRAY8 = 4;

struct TipsCase {
    const char *what;
    uint16_t format;
    std::vector<uint8_t> nearer; // the row nearer the picture
    std::vector<uint8_t> row;    // the row judged
    bool carries_on;
};

class MarginTips : public ::testing::TestWithParam<TipsCase> {};

TEST_P(MarginTips, TipsGoOnFromTheRowNearerThePicture) {
    const TipsCase &c = GetParam();
    std::vector<uint8_t> bytes = c.nearer;
    bytes.insert(bytes.end(), c.row.begin(), c.row.end());
    const UnitStream stream = unit_stream(bytes.data(), bytes.size(), c.format);
    const size_t row_units = stream.count / 2;
    EXPECT_EQ(tips_carry_on(stream, row_units, 0, row_units), c.carries_on) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarginTips,
    ::testing::Values(
        TipsCase{"zeros", GRAY1, {0xF0, 0x0F, 0x00, 0x00}, {0, 0, 0, 0}, true},
        TipsCase{"a tip under a set pixel", GRAY1, {0xF0, 0x0F, 0x00, 0x00}, {0x20, 0, 0, 0}, true},
        TipsCase{"a tip a pixel aside", GRAY1, {0xF0, 0x0F, 0x00, 0x00}, {0x08, 0x00, 0, 0}, true},
        TipsCase{
            "a set bit two pixels aside", GRAY1, {0xF0, 0x0F, 0x00, 0x00}, {0x04, 0, 0, 0}, false},
        TipsCase{"a small number's low bits under zeros",
                 GRAY1,
                 {0xF0, 0x0F, 0x00, 0x00},
                 {0x20, 0, 0x05, 0},
                 false},
        TipsCase{"in 2 bits, a level under a level", GRAY2, {0x0C, 0x00}, {0x04, 0x00}, true},
        TipsCase{"in 2 bits, a level under black", GRAY2, {0x0C, 0x00}, {0x00, 0x03}, false},
        TipsCase{"in bytes, by their zeros alone", GRAY8, {0, 0, 0, 0}, {0, 9, 0, 0}, true}));

// A 1-bit picture of sparse stripes (mostly black) between random bytes and a short table of
// small 32-bit numbers, whose bytes are mostly zeros too, with random bytes after it: the region
// must not take the table in as the picture's black margin.
TEST(MarginTips, ATableOfSmallNumbersIsNoBlackMargin) {
    constexpr size_t WIDTH = 256;
    constexpr size_t ROWS = 48;
    constexpr size_t BEFORE = 2048;
    constexpr size_t TABLE_NUMBERS = 64; // eight rows
    std::mt19937 generator(9);
    std::uniform_int_distribution<int> any(0, 255);
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < BEFORE; ++k) {
        bytes.push_back(static_cast<uint8_t>(any(generator)));
    }
    for (size_t y = 0; y < ROWS; ++y) {
        for (size_t x = 0; x < WIDTH; x += 8) {
            const bool set = (x / 8 + y / 8) % 3 == 0;
            bytes.push_back(set ? 0xFF : 0x00);
        }
    }
    std::uniform_int_distribution<int> small(0, 8);
    for (size_t k = 0; k < TABLE_NUMBERS; ++k) {
        const auto value = static_cast<uint32_t>(small(generator));
        for (size_t b = 0; b < 4; ++b) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
        }
    }
    for (size_t k = 0; k < 2048; ++k) {
        bytes.push_back(static_cast<uint8_t>(any(generator)));
    }
    const UnitStream stream = unit_stream(bytes.data(), bytes.size(), GRAY1);
    const RefinedRegion region = refine_region(stream, 0, stream.count, WIDTH);
    ASSERT_GT(region.unit_count, 0U);
    const size_t picture_end = BEFORE * 8 + ROWS * WIDTH;
    const size_t end =
        region.first_unit + rows_of_units(region.unit_count, WIDTH, stream.unit_bits) * WIDTH;
    EXPECT_LE(end, picture_end + WIDTH);
    EXPECT_GE(end + WIDTH, picture_end);
}

} // namespace
