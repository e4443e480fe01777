// The edges of a region found again in the reading chosen for it (reading_edges.h).
#include <gtest/gtest.h>

#include <cstdint>

#include "scan/reading_edges.h"

namespace {

constexpr uint16_t GRAY2 = 1;
constexpr uint16_t GRAY8 = 4;
constexpr uint16_t XRGB8888 = 8;

ScanRegion region(uint64_t offset, uint64_t length, uint16_t format, uint32_t width) {
    return ScanRegion{offset, 7, length, format, width, 0, 0.7};
}

struct EdgesCase {
    const char *what;
    ScanRegion chosen;
    ScanRegion found_again;
    uint64_t offset, length; // of the region then
};

class EdgesFoundAgain : public ::testing::TestWithParam<EdgesCase> {};

TEST_P(EdgesFoundAgain, TakesEdgesNearThoseOfTheOtherReading) {
    const EdgesCase &c = GetParam();
    const ScanRegion edged = with_edges_found_again(c.chosen, c.found_again);
    EXPECT_EQ(edged.offset, c.offset) << c.what;
    EXPECT_EQ(edged.length, c.length) << c.what;
    EXPECT_EQ(edged.format, c.chosen.format) << c.what;
    EXPECT_EQ(edged.width, c.chosen.width) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgesFoundAgain,
    ::testing::Values(
        // 8-bit rows of 102 pixels first followed as 1-bit rows of 816, which left out the
        // picture's last two rows, a shadow and a plain one.
        EdgesCase{"the last two rows taken in", region(1000, 139 * 102, GRAY8, 102),
                  region(1000, 141 * 102, GRAY8, 102), 1000, 141 * 102},
        EdgesCase{"a start four rows on", region(1000, 139 * 102, GRAY8, 102),
                  region(1000 + 4 * 102, 135 * 102, GRAY8, 102), 1000 + 4 * 102, 135 * 102},
        EdgesCase{"not an end run on five rows", region(1000, 139 * 102, GRAY8, 102),
                  region(1000, 144 * 102, GRAY8, 102), 1000, 139 * 102},
        EdgesCase{"not a start run back five rows", region(1000, 139 * 102, GRAY8, 102),
                  region(1000 - 5 * 102, 144 * 102, GRAY8, 102), 1000, 139 * 102},
        // The rows followed again start a byte into a pixel: the nearer start in the pixels'
        // phase, the end where it was found.
        EdgesCase{"true colour keeps its pixels' phase", region(4002, 100 * 160, XRGB8888, 40),
                  region(4003, 101 * 160 - 1, XRGB8888, 40), 4002, 101 * 160},
        EdgesCase{"and the phase three bytes on", region(4002, 100 * 160, XRGB8888, 40),
                  region(4005, 100 * 160, XRGB8888, 40), 4006, 100 * 160 - 1},
        EdgesCase{"another width tells nothing", region(1000, 139 * 102, GRAY8, 102),
                  region(1000, 141 * 51, GRAY8, 51), 1000, 139 * 102},
        // Two-bit levels match data by chance too often.
        EdgesCase{"pixels narrower than a byte stay", region(1000, 139 * 102, GRAY2, 408),
                  region(1000, 141 * 102, GRAY2, 408), 1000, 139 * 102}));

TEST(EdgesFoundAgain, OnlyInPixelsOfAByteOrMore) {
    EXPECT_FALSE(may_find_edges_again(0));
    EXPECT_FALSE(may_find_edges_again(3));
    EXPECT_TRUE(may_find_edges_again(GRAY8));
    EXPECT_TRUE(may_find_edges_again(5));
    EXPECT_TRUE(may_find_edges_again(XRGB8888));
}

} // namespace

// Only the edges move: a region whose reading was marked unreported (a strip's frame read at
// one frame's width, a score of 0) stays unreported with the edges its rows show.
TEST(EdgesFoundAgain, KeepTheChosenScore) {
    ScanRegion frame = region(1000, 139 * 102, GRAY8, 102);
    frame.score = 0;
    ScanRegion found_again = region(1000, 141 * 102, GRAY8, 102);
    found_again.score = 0.82;
    const ScanRegion edged = with_edges_found_again(frame, found_again);
    EXPECT_EQ(edged.length, 141U * 102);
    EXPECT_EQ(edged.score, 0.0);
}
