// A small strip of alike sprites on black, in pixels of two bits: its frames show its rows of
// ink, and the zeros beside them are its black rows when they make whole rows and the data
// beyond bounds them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scan/frame_margins.h"
#include "scan/scan_fixtures.h"
#include "scan/scanner.h"

namespace {

constexpr uint32_t FRAME_WIDTH = 14;
constexpr uint32_t FRAMES = 4;
constexpr uint32_t WIDTH = FRAME_WIDTH * FRAMES;
constexpr uint32_t TOP_ROWS = 2;  // black rows above the discs
constexpr uint32_t FOOT_ROWS = 4; // and below
constexpr uint32_t DISC_ROWS = 12;
constexpr uint32_t HEIGHT = TOP_ROWS + DISC_ROWS + FOOT_ROWS;
constexpr uint64_t ROW_BYTES = WIDTH * 2 / 8;

// Four pulsing balls side by side, as a game's sprite strip: in each frame a disc with a
// diagonal weave, and a bright core whose size changes from frame to frame, in 2-bit levels
// packed from each byte's top bit.
std::vector<uint8_t> pulsing_balls() {
    std::vector<uint8_t> bytes(ROW_BYTES * HEIGHT, 0);
    const double core[FRAMES] = {0.8, 1.6, 2.4, 1.6};
    for (uint32_t y = TOP_ROWS; y < TOP_ROWS + DISC_ROWS; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            const double dx = (x % FRAME_WIDTH) - (FRAME_WIDTH - 1) / 2.0;
            const double dy = (y - TOP_ROWS) - (DISC_ROWS - 1) / 2.0;
            const double radius = std::sqrt(dx * dx + dy * dy);
            unsigned level = 0;
            if (radius < core[x / FRAME_WIDTH]) {
                level = 3;
            } else if (radius < 6.5) {
                level = (x % FRAME_WIDTH + y) % 3 == 0 ? 2 : 1;
            }
            const uint64_t bit = (uint64_t{y} * WIDTH + x) * 2;
            bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | level << (6 - bit % 8));
        }
    }
    return bytes;
}

std::vector<uint8_t> text(size_t count) {
    const std::string words = "the quick brown fox jumps over the lazy dog; ";
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(words[i % words.size()]);
    }
    return bytes;
}

} // namespace

// Between data of several kinds, the strip is found at its own width with its black rows.
TEST(FrameMargins, ASmallStripOfSpritesWithItsBlackRows) {
    const std::vector<uint8_t> strip = pulsing_balls();
    struct Case {
        std::string name;
        std::vector<uint8_t> before, after;
    };
    const Case cases[] = {
        {"random bytes", random_bytes(20001, 50), random_bytes(20000, 51)},
        {"text before", text(20001), random_bytes(20000, 52)},
        {"text after", random_bytes(20001, 53), text(20000)},
    };
    for (const Case &one : cases) {
        std::vector<uint8_t> file = one.before;
        file.insert(file.end(), strip.begin(), strip.end());
        file.insert(file.end(), one.after.begin(), one.after.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), 1U) << one.name;
        const ScanRegion &found = regions[0];
        EXPECT_EQ(found.format, 1) << one.name;
        EXPECT_EQ(found.width, WIDTH) << one.name;
        EXPECT_LE(distance(found.offset, one.before.size()), ROW_BYTES) << one.name;
        EXPECT_LE(distance(found.offset + found.length, one.before.size() + strip.size()),
                  ROW_BYTES)
            << one.name;
    }
}

// Beside padding the strip's own black rows cannot be told: no region at its width that would
// miss them.
TEST(FrameMargins, NoStripBesidePadding) {
    const std::vector<uint8_t> strip = pulsing_balls();
    std::vector<uint8_t> file = random_bytes(20000, 54);
    file.insert(file.end(), 3000, 0);
    file.insert(file.end(), strip.begin(), strip.end());
    const std::vector<uint8_t> tail = random_bytes(20000, 55);
    file.insert(file.end(), tail.begin(), tail.end());
    for (const ScanRegion &region : scan_on_one_thread(file)) {
        EXPECT_FALSE(region.width == WIDTH && region.offset < 23000 + strip.size() &&
                     region.offset + region.length > 23000)
            << region.offset << " +" << region.length;
    }
}

// The runs of zeros either side of a region's ink are its margins when they make whole rows
// from its edges, to within two bytes, and reach no further than it has rows.
TEST(FrameMargins, ZerosBesideTheInkInWholeRows) {
    constexpr uint64_t ROW = 10;
    struct Case {
        std::string name;
        uint64_t zeros_before, zeros_after; // beside the ink rows, data beyond
        uint64_t ink_at, ink_rows;          // where the region's ink begins, its rows
        bool margined;
        uint64_t offset, rows;
    };
    const Case cases[] = {
        {"two rows and four", 2 * ROW, 4 * ROW, 1000, 10, true, 1000 - 2 * ROW, 16},
        {"none before", 0, 3 * ROW, 1000, 10, true, 1000, 13},
        {"a byte short", 2 * ROW - 1, 4 * ROW + 2, 1000, 10, true, 1000 - 2 * ROW, 16},
        {"half a row off", 2 * ROW + 5, 4 * ROW, 1000, 10, false, 0, 0},
        {"padding before", 30 * ROW, 4 * ROW, 1000, 10, false, 0, 0},
        {"padding after", 2 * ROW, 11 * ROW, 1000, 10, false, 0, 0},
    };
    for (const Case &one : cases) {
        std::vector<uint8_t> bytes(3000, 7);
        std::fill(bytes.begin() + static_cast<long>(one.ink_at - one.zeros_before),
                  bytes.begin() + static_cast<long>(one.ink_at), 0);
        const uint64_t ink_end = one.ink_at + one.ink_rows * ROW;
        std::fill(bytes.begin() + static_cast<long>(ink_end),
                  bytes.begin() + static_cast<long>(ink_end + one.zeros_after), 0);
        ScanRegion region{one.ink_at, 7, one.ink_rows * ROW, 4, ROW, one.ink_rows, 0.8};
        EXPECT_EQ(with_frame_margins(bytes.data(), bytes.size(), region), one.margined) << one.name;
        if (one.margined) {
            EXPECT_EQ(region.offset, one.offset) << one.name;
            EXPECT_EQ(region.rows, one.rows) << one.name;
            EXPECT_EQ(region.length, one.rows * ROW) << one.name;
        } else {
            EXPECT_EQ(region.offset, one.ink_at) << one.name;
            EXPECT_EQ(region.rows, one.ink_rows) << one.name;
        }
    }
}
