// The rows a refined region counts (part_rows.h) and the split of a region at a run of rows that
// match nothing (region_filter.h).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "scan/part_rows.h"
#include "scan/region_filter.h"
#include "scan/scan_fixtures.h"

namespace {

struct PartRowsCase {
    size_t unit_count;
    size_t row_units;
    unsigned unit_bits;
    uint64_t rows;
};

class PartRows : public ::testing::TestWithParam<PartRowsCase> {};

TEST_P(PartRows, CountsAPartRowUnlessAFewPixelsNarrowerThanAByte) {
    const PartRowsCase &c = GetParam();
    EXPECT_EQ(rows_of_units(c.unit_count, c.row_units, c.unit_bits), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartRows,
    ::testing::Values(
        // Whole rows.
        PartRowsCase{69 * 948, 948, 2, 69}, PartRowsCase{100 * 40, 40, 8, 100},
        // Four 2-bit pixels past 69 rows of 948: the first byte after the picture.
        PartRowsCase{69 * 948 + 4, 948, 2, 69}, PartRowsCase{69 * 948 + 14, 948, 2, 69},
        // A part row of a sixty-fourth or more stands for the picture's last row.
        PartRowsCase{69 * 948 + 15, 948, 2, 70}, PartRowsCase{69 * 948 + 900, 948, 2, 70},
        // In pixels of a byte or more every part row counts.
        PartRowsCase{69 * 948 + 4, 948, 8, 70}, PartRowsCase{20 * 640 + 1, 640, 16, 21},
        // A region shorter than a row is one row.
        PartRowsCase{3, 948, 2, 1}, PartRowsCase{0, 948, 2, 0}));

// A gray picture of 256 bytes a row: rows alike the row above in the given share of their
// bytes and random in the others, and a band of wholly random rows in the middle.
std::vector<uint8_t> picture_with_band(double alike, size_t rows_before, size_t band_rows,
                                       size_t rows_after) {
    constexpr size_t ROW = 256;
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    const size_t rows = rows_before + band_rows + rows_after;
    std::vector<uint8_t> bytes(rows * ROW);
    for (size_t r = 0; r < rows; ++r) {
        const bool in_band = r >= rows_before && r < rows_before + band_rows;
        for (size_t x = 0; x < ROW; ++x) {
            const bool keep = r > 0 && !in_band && share(generator) < alike;
            bytes[r * ROW + x] =
                keep ? bytes[(r - 1) * ROW + x] : static_cast<uint8_t>(generator());
        }
    }
    return bytes;
}

ScanRegion gray_region(const std::vector<uint8_t> &bytes) {
    return ScanRegion{0, 7, bytes.size(), 4, 256, bytes.size() / 256, 0.5};
}

TEST(SplitAtUnmatchedRows, KeepsTheSidesOfABandThatStandOnTheirOwn) {
    const std::vector<uint8_t> bytes = picture_with_band(0.95, 20, 10, 20);
    const std::vector<ScanRegion> parts =
        split_at_unmatched_rows(bytes.data(), bytes.size(), gray_region(bytes), ScanOptions{});
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_LE(parts[0].offset + parts[0].length, 21U * 256);
    EXPECT_GE(parts[1].offset, 29U * 256);
}

TEST(SplitAtUnmatchedRows, LeavesThePictureWholeWhenNeitherSideStands) {
    // Sides whose rows match the rows after them, but too weakly to stand as a region.
    const std::vector<uint8_t> bytes = picture_with_band(0.3, 20, 10, 20);
    const ScanRegion region = gray_region(bytes);
    const std::vector<ScanRegion> parts =
        split_at_unmatched_rows(bytes.data(), bytes.size(), region, ScanOptions{});
    ASSERT_EQ(parts.size(), 1U);
    EXPECT_EQ(parts[0].offset, region.offset);
    EXPECT_EQ(parts[0].length, region.length);
}

} // namespace
