// A small strip of alike sprites on black, in pixels of two bits: its frames show its rows of
// ink, and the zeros beside them are its black rows when they make whole rows and the data
// beyond bounds them.
#include <gtest/gtest.h>

#include <algorithm>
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

// The balls in 1 bit, where their shades are gone and the four frames are copies: a disc of
// set bits in each, in rows of 7 bytes.
std::vector<uint8_t> balls_in_one_bit() {
    std::vector<uint8_t> bytes(WIDTH / 8 * HEIGHT, 0);
    for (uint32_t y = TOP_ROWS; y < TOP_ROWS + DISC_ROWS; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            const double dx = (x % FRAME_WIDTH) - (FRAME_WIDTH - 1) / 2.0;
            const double dy = (y - TOP_ROWS) - (DISC_ROWS - 1) / 2.0;
            if (dx * dx + dy * dy < 6.5 * 6.5) {
                const uint64_t bit = uint64_t{y} * WIDTH + x;
                bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | 0x80U >> (bit % 8));
            }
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

// In 1 bit the frames are copies, and read at one frame's width the strip is a picture of
// each row four times, too tall for a small picture: it is found at the strip's width.
TEST(FrameMargins, AStripOfCopiedFramesInOneBit) {
    const std::vector<uint8_t> strip = balls_in_one_bit();
    for (const unsigned seed : {56U, 58U, 60U}) {
        std::vector<uint8_t> file = random_bytes(20001, seed);
        file.insert(file.end(), strip.begin(), strip.end());
        const std::vector<uint8_t> tail = random_bytes(20000, seed + 1);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), 1U) << seed;
        EXPECT_EQ(regions[0].format, 0) << seed;
        EXPECT_EQ(regions[0].width, WIDTH) << seed;
        EXPECT_LE(distance(regions[0].offset, 20001), WIDTH / 8) << seed;
        EXPECT_LE(distance(regions[0].offset + regions[0].length, 20001 + strip.size()), WIDTH / 8)
            << seed;
    }
}

// Rows in runs of copies, read from anywhere in a row of the frames, are a strip of that many
// frames; rows that are all alike, or not in runs, are none, and so are fewer rows than copies
// looked for.
TEST(FrameMargins, RowsInRunsOfCopies) {
    const std::vector<uint8_t> strip = balls_in_one_bit();
    std::vector<uint8_t> bytes(400, 0x5A);
    std::copy(strip.begin(), strip.end(), bytes.begin() + 100);
    std::vector<uint8_t> plain = bytes;
    std::fill(plain.begin() + 100 + 2 * 7, plain.begin() + 100 + 14 * 7, 0x3C);
    std::vector<uint8_t> uneven = bytes;
    uneven[100 + 5 * 7 + 1] ^= 0x10; // one frame of one row differs
    struct Case {
        std::string name;
        const std::vector<uint8_t> &bytes;
        ScanRegion region; // at a frame's width
        bool strip;
    };
    const Case cases[] = {
        {"from the ink", bytes, {114, 7, 84, 0, FRAME_WIDTH, 48, 0.9}, true},
        {"from 6 bits into a row", bytes, {113, 1, 85, 0, FRAME_WIDTH, 48, 0.9}, true},
        {"all rows alike", plain, {114, 7, 84, 0, FRAME_WIDTH, 48, 0.9}, false},
        {"a frame differs", uneven, {114, 7, 84, 0, FRAME_WIDTH, 48, 0.9}, false},
        {"two rows", bytes, {114, 7, 4, 0, FRAME_WIDTH, 2, 0.9}, false},
    };
    for (const Case &one : cases) {
        ScanRegion found{};
        EXPECT_EQ(strip_of_copied_frames(one.bytes.data(), one.bytes.size(), one.region, found),
                  one.strip)
            << one.name;
        if (one.strip) {
            EXPECT_EQ(found.width, WIDTH) << one.name;
            EXPECT_EQ(found.offset, 100U) << one.name;
            EXPECT_EQ(found.rows, HEIGHT) << one.name;
        }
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

// The balls in 8-bit gray, a game's sprite strip of 1008 bytes: beside padding, neither its
// edges nor its black rows can be told, but read at one ball's width it is no picture either.
TEST(FrameMargins, NoFrameOfAStripBesidePadding) {
    const std::vector<uint8_t> packed = pulsing_balls();
    std::vector<uint8_t> strip;
    for (size_t bit = 0; bit < packed.size() * 8; bit += 2) {
        const unsigned level = (packed[bit / 8] >> (6 - bit % 8)) & 3U;
        const size_t x = bit / 2 % WIDTH % FRAME_WIDTH;
        strip.push_back(static_cast<uint8_t>(level == 0 ? 0 : 60 * level + 3 * x));
    }
    for (const bool padding_before : {true, false}) {
        std::vector<uint8_t> file = random_bytes(20000, 62);
        const std::vector<uint8_t> zeros(3000, 0);
        const std::vector<uint8_t> tail = random_bytes(20000, 63);
        if (padding_before) {
            file.insert(file.end(), zeros.begin(), zeros.end());
        }
        const size_t at = file.size();
        file.insert(file.end(), strip.begin(), strip.end());
        if (!padding_before) {
            file.insert(file.end(), zeros.begin(), zeros.end());
        }
        file.insert(file.end(), tail.begin(), tail.end());
        for (const ScanRegion &region : scan_on_one_thread(file)) {
            EXPECT_FALSE(region.width == FRAME_WIDTH && region.offset < at + strip.size() &&
                         region.offset + region.length > at)
                << padding_before << ": " << region.offset << " +" << region.length;
        }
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
