#include "render/renderer.h"

#include "render/row_kernels.h"
#include "support/render_oracle.h"
#include "support/row_variants.h"

#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// File images and frames are allocated at exactly their size, so that the sanitizer build
// catches any read or write one element past the end.

static std::string describe(const View &view) {
    std::ostringstream text;
    text << "size " << view.file_size << " offset " << view.offset << " bit " << int(view.bit)
         << " width " << view.width << " code 0x" << std::hex << view.code << std::dec << " screen "
         << view.xres << "x" << view.yres << " zoom " << view.zoom;
    return text.str();
}

static std::vector<uint8_t> random_bytes(uint32_t size, std::mt19937 &random) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t &byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

static constexpr uint32_t GARBAGE = 0x5A5A5A5A; // in the frame before rendering

// Renders at depth 32 into a frame that starts out full of garbage.
static std::vector<uint32_t> render(const std::vector<uint8_t> &file, const View &view,
                                    Status *status = nullptr) {
    std::vector<uint32_t> frame(size_t{view.xres} * view.yres, GARBAGE);
    const Status result =
        render_view(file.data(), view.file_size, view.offset, view.bit, view.width, view.code,
                    frame.data(), view.xres, view.yres, 32, view.zoom);
    if (status != nullptr) {
        *status = result;
    }
    return frame;
}

static void expect_frame_matches_oracle(const std::vector<uint8_t> &file, const View &view) {
    SCOPED_TRACE(describe(view));
    Status status = ERR_REPORTED;
    const std::vector<uint32_t> frame = render(file, view, &status);
    ASSERT_EQ(status, ERR_NONE);
    for (uint32_t y = 0; y < view.yres; ++y) {
        for (uint32_t x = 0; x < view.xres; ++x) {
            const uint32_t expected = oracle_screen_pixel(file.data(), view, x, y);
            ASSERT_EQ(frame[size_t{y} * view.xres + x], expected) << "at " << x << "," << y;
        }
    }
}

// ---- Every drawn pixel against the oracle --------------------------------------------------

struct EdgeGeometry {
    uint32_t file_size;
    uint32_t offset; // taken back from the end when from_end is set
    bool from_end;
    uint32_t width;
    uint32_t xres;
    uint32_t yres;
    uint32_t zoom;
};

// Run for every format and every start bit; the formats of whole bytes must ignore the bit.
static const EdgeGeometry EDGE_GEOMETRIES[] = {
    {0, 0, false, 1, 8, 8, 1},            // empty file
    {1, 0, false, 1, 8, 8, 1},            // one byte, one pixel per row
    {1, 0, false, 3, 8, 8, 1},            // one byte, odd width
    {2, 0, false, 5, 8, 8, 2},            // two bytes, zoomed
    {3, 0, false, 7, 9, 6, 1},            // three bytes: the 16-bit pixel count is odd
    {5, 1, true, 3, 8, 8, 1},             // the last byte alone
    {5, 2, true, 1, 8, 8, 1},             // the last two bytes
    {7, 3, true, 2, 8, 8, 1},             // the last three bytes
    {7, 0, true, 2, 8, 8, 1},             // offset equal to the size
    {64, 0, false, 11, 5, 12, 1},         // width larger than the screen
    {64, 3, false, 4, 7, 7, 2},           // screen not a multiple of the zoom
    {64, 0, false, 9, 4, 20, 5},          // zoom larger than the screen width
    {64, 0, false, 3, 20, 4, 5},          // zoom larger than the screen height
    {64, 0, false, 3, 6, 6, 6},           // zoom equal to the screen: one pixel
    {64, 0, false, 0xFFFFFFFF, 16, 4, 1}, // the widest row: all of it on the first line
    {200, 0, false, 7, 12, 10, 1},        // more data than the screen holds
    {200, 190, false, 3, 12, 10, 3},      // a partial row at zoom 3
    {40, 0, false, 13, 0, 10, 1},         // no columns
    {40, 0, false, 13, 10, 0, 1},         // no lines
};

// Each geometry in every format from each of the given start bits.
static void expect_geometries_match_the_oracle(const EdgeGeometry *edges, size_t count,
                                               std::initializer_list<int> bits) {
    std::mt19937 random(20240611);
    for (size_t e = 0; e < count; ++e) {
        const EdgeGeometry &edge = edges[e];
        const std::vector<uint8_t> file = random_bytes(edge.file_size, random);
        const uint32_t offset = edge.from_end ? edge.file_size - edge.offset : edge.offset;
        for (FormatCode code : format_codes) {
            for (int bit : bits) {
                const View view{edge.file_size, offset,    uint8_t(bit), edge.width,
                                code,           edge.xres, edge.yres,    edge.zoom};
                expect_frame_matches_oracle(file, view);
                if (testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

TEST(RenderView, EdgeGeometriesMatchTheOracle) {
    for_each_row_variant([] {
        expect_geometries_match_the_oracle(EDGE_GEOMETRIES, std::size(EDGE_GEOMETRIES),
                                           {7, 6, 5, 4, 3, 2, 1, 0});
    });
}

// Rows long enough for the vector loops of every variant, of widths that are a multiple of
// no vector width, and zoomed rows longer than the piece that the renderer widens at once.
static const EdgeGeometry LONG_ROWS[] = {
    {4000, 0, false, 1031, 1031, 3, 1},   // odd width, whole rows
    {4000, 1, false, 600, 1100, 4, 2},    // 550 zoomed columns of a 600-pixel row
    {3000, 2, false, 701, 2111, 5, 3},    // zoom 3 that leaves a margin right and below
    {2500, 0, false, 97, 1000, 50, 7},    // zoom 7, the data end in a partial row
    {1200, 5, true, 33, 65, 70, 1},       // the last five bytes, a partial first row
    {5000, 1001, false, 5003, 517, 9, 1}, // rows wider than the screen, an odd offset
};

TEST(RenderView, LongRowsMatchTheOracle) {
    for_each_row_variant([] {
        expect_geometries_match_the_oracle(LONG_ROWS, std::size(LONG_ROWS), {7, 5, 2, 0});
    });
}

static void expect_random_geometries_match_the_oracle() {
    std::mt19937 random(31337);
    auto pick = [&random](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    for (int round = 0; round < 3000; ++round) {
        View view{};
        view.file_size = pick(0, 3) == 0 ? pick(0, 8) : pick(9, 600);
        view.offset = pick(0, 4) == 0 ? view.file_size - pick(0, std::min(view.file_size, 5u))
                                      : pick(0, view.file_size);
        view.bit = static_cast<uint8_t>(pick(0, 7));
        view.width = pick(0, 5) == 0 ? pick(40, 5000) : pick(1, 40);
        view.code = format_codes[pick(0, FORMAT_COUNT - 1)];
        view.xres = pick(1, 48);
        view.yres = pick(1, 32);
        view.zoom = pick(0, 9) == 0 ? pick(1, 60) : pick(1, 4);
        const std::vector<uint8_t> file = random_bytes(view.file_size, random);
        expect_frame_matches_oracle(file, view);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(RenderView, RandomGeometriesMatchTheOracle) {
    for_each_row_variant(expect_random_geometries_match_the_oracle);
}

// ---- Known frames --------------------------------------------------------------------------

// The number of leading non-black pixels of line y.
static uint32_t lit_run(const std::vector<uint32_t> &frame, uint32_t xres, uint32_t y) {
    uint32_t x = 0;
    while (x < xres && frame[size_t{y} * xres + x] != 0) {
        ++x;
    }
    return x;
}

static bool line_black_from(const std::vector<uint32_t> &frame, uint32_t xres, uint32_t y,
                            uint32_t x) {
    for (; x < xres; ++x) {
        if (frame[size_t{y} * xres + x] != 0) {
            return false;
        }
    }
    return true;
}

TEST(RenderView, StartViewOfAHundredByteFileFillsFiftyPixels) {
    const std::vector<uint8_t> file(100, 0xFF);
    const View view{100, 0, 7, 256, format_codes[DEFAULT_FORMAT], 64, 8, 1};
    const std::vector<uint32_t> frame = render(file, view);
    EXPECT_EQ(frame[0], 0x00FFFFFFu);
    EXPECT_EQ(lit_run(frame, 64, 0), 50u);
    EXPECT_TRUE(line_black_from(frame, 64, 0, 50));
    for (uint32_t y = 1; y < 8; ++y) {
        EXPECT_TRUE(line_black_from(frame, 64, y, 0)) << y;
    }
}

TEST(RenderView, TenPixelsAtWidthFourMakeTwoRowsAndAPartialOne) {
    const std::vector<uint8_t> file(10, 0x80);
    for (uint32_t zoom : {1, 3}) {
        SCOPED_TRACE(zoom);
        const View view{10, 0, 7, 4, 0x0008, 40, 30, zoom};
        const std::vector<uint32_t> frame = render(file, view);
        const uint32_t expected_runs[] = {4, 4, 2, 0};
        for (uint32_t y = 0; y < 30; ++y) {
            const uint32_t run = y / zoom < 4 ? expected_runs[y / zoom] : 0;
            EXPECT_EQ(lit_run(frame, 40, y), run * zoom) << y;
            EXPECT_TRUE(line_black_from(frame, 40, y, run * zoom)) << y;
        }
    }
}

TEST(RenderView, OneBitRowsOfThreeStartAtTheirOwnBit) {
    struct RowStart {
        uint32_t byte_pos;
        uint8_t bit_pos;
    };
    // From offset 1, bit 7; rows 0 to 4.
    const RowStart starts[] = {{1, 7}, {1, 4}, {1, 1}, {2, 6}, {2, 3}};
    for (uint32_t row = 0; row < 5; ++row) {
        std::vector<uint8_t> file(4, 0);
        file[starts[row].byte_pos] = static_cast<uint8_t>(1u << starts[row].bit_pos);
        const View view{4, 1, 7, 3, 0x0001, 8, 8, 1};
        const std::vector<uint32_t> frame = render(file, view);
        for (uint32_t y = 0; y < 8; ++y) {
            EXPECT_EQ(frame[size_t{y} * 8], y == row ? 0x00FFFFFFu : 0u)
                << "set bit of row " << row << ", line " << y;
        }
    }
}

TEST(RenderView, OneByteFileFromBitThree) {
    const std::vector<uint8_t> file{0x5A}; // 0101 1010
    const std::vector<uint32_t> one_bit = render(file, View{1, 0, 3, 16, 0x0001, 16, 2, 1});
    const uint32_t white = 0x00FFFFFF;
    EXPECT_EQ(one_bit[0], white); // bit 3
    EXPECT_EQ(one_bit[1], 0u);    // bit 2
    EXPECT_EQ(one_bit[2], white); // bit 1
    EXPECT_EQ(one_bit[3], 0u);    // bit 0
    EXPECT_TRUE(line_black_from(one_bit, 16, 0, 4));

    const std::vector<uint32_t> four_bit = render(file, View{1, 0, 3, 16, 0x0004, 16, 2, 1});
    EXPECT_EQ(four_bit[0], 0x00AAAAAAu); // the low nibble, 10
    EXPECT_TRUE(line_black_from(four_bit, 16, 0, 1));
}

TEST(RenderView, TwoBitFromBitSixCountsAsFromSeven) {
    const std::vector<uint8_t> file(3, 0xFF);
    for (uint8_t bit : {7, 6}) {
        const std::vector<uint32_t> frame = render(file, View{3, 0, bit, 64, 0x0002, 64, 1, 1});
        EXPECT_EQ(lit_run(frame, 64, 0), 12u) << int(bit);
    }
}

// ---- Status and the clear ------------------------------------------------------------------

TEST(RenderView, NoDataGivesABlackFrameAtAnyDepth) {
    const std::vector<uint8_t> file(8, 0xFF);
    for (uint16_t depth : {32, 0, 16}) {
        for (uint32_t offset : {8u, 9u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(::testing::Message() << "depth " << depth << " offset " << offset);
            std::vector<uint8_t> frame(size_t{6} * 4 * (depth / 8), 0x77);
            const Status status =
                render_view(file.data(), 8, offset, 7, 2, 0x0020,
                            reinterpret_cast<uint32_t *>(frame.data()), 6, 4, depth, 1);
            EXPECT_EQ(status, ERR_NONE);
            EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0));
        }
    }
    // An empty file has no bytes at all.
    std::vector<uint32_t> frame(24, GARBAGE);
    EXPECT_EQ(render_view(nullptr, 0, 0, 7, 2, 0x0020, frame.data(), 6, 4, 32, 1), ERR_NONE);
    EXPECT_EQ(frame, std::vector<uint32_t>(24, 0));
    EXPECT_EQ(render_view(nullptr, 0, 0, 7, 2, 0x0020, nullptr, 6, 4, 0, 1), ERR_NONE);
}

TEST(RenderView, NoConverterAfterTheClear) {
    const std::vector<uint8_t> file(8, 0xFF);
    // Depth 0: an unaccepted screen has an empty back buffer.
    EXPECT_EQ(render_view(file.data(), 8, 0, 7, 2, 0x0020, nullptr, 6, 4, 0, 1), ERR_NO_CONVERTER);
    // Another depth: its whole buffer is cleared and nothing drawn.
    std::vector<uint8_t> shallow(size_t{6} * 4 * 2, 0x77);
    EXPECT_EQ(render_view(file.data(), 8, 0, 7, 2, 0x0020,
                          reinterpret_cast<uint32_t *>(shallow.data()), 6, 4, 16, 1),
              ERR_NO_CONVERTER);
    EXPECT_EQ(shallow, std::vector<uint8_t>(shallow.size(), 0));
    // A code outside the table on the 32-bit screen.
    Status status = ERR_NONE;
    const std::vector<uint32_t> frame = render(file, View{8, 0, 7, 2, 0x1008, 6, 4, 1}, &status);
    EXPECT_EQ(status, ERR_NO_CONVERTER);
    EXPECT_EQ(frame, std::vector<uint32_t>(24, 0));
}
