// A region cut back when it runs on across zeros into less than a row of other data, at its
// end or at its start, or when it ends or begins in zeros beside a bright row
// (zero_gap_tail.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scan/zero_gap_tail.h"

namespace {

constexpr uint64_t ROW = 64;
constexpr uint64_t PICTURE_ROWS = 8;
constexpr uint16_t GRAY8 = 4;

// Bytes of other data, then zeros, then PICTURE_ROWS rows of a gray ramp with noise.
std::vector<uint8_t> head_zeros_picture(size_t head, size_t zeros) {
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> wobble(-2, 2);
    std::uniform_int_distribution<int> other(1, 255);
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < head; ++k) {
        bytes.push_back(static_cast<uint8_t>(other(generator)));
    }
    bytes.insert(bytes.end(), zeros, 0);
    for (uint64_t k = 0; k < PICTURE_ROWS * ROW; ++k) {
        bytes.push_back(static_cast<uint8_t>(100 + static_cast<int>(k % ROW) + wobble(generator)));
    }
    return bytes;
}

// PICTURE_ROWS rows of a gray ramp with noise, then zeros, then bytes of other data.
std::vector<uint8_t> picture_zeros_tail(size_t zeros, size_t tail) {
    std::mt19937 generator(5);
    std::uniform_int_distribution<int> wobble(-2, 2);
    std::uniform_int_distribution<int> other(1, 255);
    std::vector<uint8_t> bytes;
    for (uint64_t k = 0; k < PICTURE_ROWS * ROW; ++k) {
        bytes.push_back(static_cast<uint8_t>(100 + static_cast<int>(k % ROW) + wobble(generator)));
    }
    bytes.insert(bytes.end(), zeros, 0);
    for (size_t k = 0; k < tail; ++k) {
        bytes.push_back(static_cast<uint8_t>(other(generator)));
    }
    return bytes;
}

struct TailCase {
    const char *what;
    size_t zeros;
    size_t tail;
    uint64_t rows; // of the region cut back; 0 when it is kept as it is
};

class ZeroGapTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(ZeroGapTail, CutsIntoTheZerosOnlyWhenLessThanARowLiesBeyond) {
    const TailCase &c = GetParam();
    const std::vector<uint8_t> bytes = picture_zeros_tail(c.zeros, c.tail);
    const uint64_t rows = (bytes.size() + ROW - 1) / ROW;
    const ScanRegion region{0, 7, bytes.size(), GRAY8, static_cast<uint32_t>(ROW), rows, 0.9};
    const ScanRegion cut = without_tail_past_zeros(bytes.data(), bytes.size(), region);
    EXPECT_EQ(cut.offset, 0U);
    EXPECT_EQ(cut.rows, c.rows == 0 ? rows : c.rows);
    EXPECT_EQ(cut.length, c.rows == 0 ? bytes.size() : c.rows * ROW);
}

INSTANTIATE_TEST_SUITE_P(Tails, ZeroGapTail,
                         ::testing::Values(
                             // 512 + 100 zeros end at 612: nine whole rows end in them.
                             TailCase{"short_tail_past_zeros", 100, 40, 9},
                             TailCase{"tail_of_a_row_and_more_kept", 100, ROW + 16, 0},
                             TailCase{"zeros_shorter_than_a_row_kept", 40, 20, 0},
                             TailCase{"no_zeros_kept", 0, 40, 0},
                             // The zeros run to the region's end: nothing lies past them.
                             TailCase{"ending_in_zeros_kept", 100, 0, 0}),
                         [](const ::testing::TestParamInfo<TailCase> &info) {
                             return std::string(info.param.what);
                         });

struct HeadCase {
    const char *what;
    size_t head;
    size_t zeros;
    bool cut; // the first row dropped
};

class ZeroGapHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(ZeroGapHead, DropsTheFirstRowOnlyWhenZerosOfARowBeginInIt) {
    const HeadCase &c = GetParam();
    const std::vector<uint8_t> bytes = head_zeros_picture(c.head, c.zeros);
    const uint64_t rows = bytes.size() / ROW;
    const ScanRegion region{0, 7, rows * ROW, GRAY8, static_cast<uint32_t>(ROW), rows, 0.9};
    const ScanRegion cut = without_head_before_zeros(bytes.data(), bytes.size(), region);
    const uint64_t dropped = c.cut ? ROW : 0;
    EXPECT_EQ(cut.offset, dropped);
    EXPECT_EQ(cut.length, region.length - dropped);
    EXPECT_EQ(cut.rows, rows - (c.cut ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ZeroGapHead,
    ::testing::Values(HeadCase{"short_head_before_zeros", 20, 108, true},
                      HeadCase{"head_of_a_row_and_more_kept", ROW + 16, 96, false},
                      HeadCase{"zeros_shorter_than_a_row_kept", 20, 44, false},
                      HeadCase{"beginning_in_zeros_kept", 0, 128, false}),
    [](const ::testing::TestParamInfo<HeadCase> &info) { return std::string(info.param.what); });

struct FootCase {
    const char *what;
    size_t zeros;
    size_t dark_bytes; // zeros at the start of the picture's last row: a dark foot row
    uint64_t rows;     // of the region cut back; 0 when it is kept as it is
};

class ZeroFoot : public ::testing::TestWithParam<FootCase> {};

TEST_P(ZeroFoot, CutsZerosAfterABrightRowOnly) {
    const FootCase &c = GetParam();
    std::vector<uint8_t> bytes = picture_zeros_tail(c.zeros, 0);
    std::fill_n(bytes.begin() + (PICTURE_ROWS - 1) * ROW, c.dark_bytes, 0);
    const uint64_t rows = (bytes.size() + ROW - 1) / ROW;
    const ScanRegion region{0, 7, bytes.size(), GRAY8, static_cast<uint32_t>(ROW), rows, 0.9};
    const ScanRegion cut = without_zero_foot(bytes.data(), bytes.size(), region);
    EXPECT_EQ(cut.offset, 0U);
    EXPECT_EQ(cut.rows, c.rows == 0 ? rows : c.rows);
    EXPECT_EQ(cut.length, c.rows == 0 ? bytes.size() : c.rows * ROW);
}

INSTANTIATE_TEST_SUITE_P(
    Feet, ZeroFoot,
    ::testing::Values(FootCase{"zeros_after_bright_row_cut", 100, 0, PICTURE_ROWS},
                      FootCase{"zeros_after_dark_row_kept", 100, 40, 0},
                      FootCase{"zeros_shorter_than_a_row_kept", 40, 0, 0}),
    [](const ::testing::TestParamInfo<FootCase> &info) { return std::string(info.param.what); });

struct TopCase {
    const char *what;
    size_t zeros;
    size_t dark_bytes; // zeros in the picture's first row, after its first eight bytes
    uint64_t dropped;  // rows left out at the start
};

class ZeroTop : public ::testing::TestWithParam<TopCase> {};

TEST_P(ZeroTop, DropsWholeRowsOfZerosBeforeABrightRowOnly) {
    const TopCase &c = GetParam();
    std::vector<uint8_t> bytes = head_zeros_picture(0, c.zeros);
    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(c.zeros + 8), c.dark_bytes, 0);
    const uint64_t rows = bytes.size() / ROW;
    const ScanRegion region{0, 7, rows * ROW, GRAY8, static_cast<uint32_t>(ROW), rows, 0.9};
    const ScanRegion cut = without_zero_top(bytes.data(), bytes.size(), region);
    EXPECT_EQ(cut.offset, c.dropped * ROW);
    EXPECT_EQ(cut.length, region.length - c.dropped * ROW);
    EXPECT_EQ(cut.rows, rows - c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Tops, ZeroTop,
                         ::testing::Values(TopCase{"zeros_before_bright_row_dropped", 140, 0, 2},
                                           TopCase{"zeros_before_dark_row_kept", 140, 40, 0},
                                           TopCase{"zeros_shorter_than_a_row_kept", 40, 0, 0}),
                         [](const ::testing::TestParamInfo<TopCase> &info) {
                             return std::string(info.param.what);
                         });

} // namespace
