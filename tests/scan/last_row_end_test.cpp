// Where a picture's last row ends when the refinement counted it only in part (last_row_end.h).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "scan/last_row_end.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"

namespace {

constexpr size_t ROW = 64;
constexpr size_t PICTURE_ROWS = 12;
constexpr uint16_t GRAY8 = 4;
constexpr uint16_t GRAY4 = 2;

// What follows the picture's rows.
enum class After {
    unlike_data,              // bytes far from the picture's levels
    like_data,                // a row more of the picture's kind: what the end may run on across
    zeros_then_small_numbers, // the archive's padding, a table of small numbers beyond it
};

// A bright gray picture of PICTURE_ROWS rows of waves, a level brighter each row of four,
// then four rows of data.
std::vector<uint8_t> picture_then(After after) {
    std::mt19937 generator(11);
    std::uniform_int_distribution<int> wobble(-1, 1);
    std::vector<uint8_t> bytes;
    for (size_t r = 0; r < PICTURE_ROWS + (after == After::like_data ? 1 : 0); ++r) {
        for (size_t x = 0; x < ROW; ++x) {
            const int level = 150 + static_cast<int>(x % 16) * 6 + static_cast<int>(r % 4);
            bytes.push_back(static_cast<uint8_t>(level + wobble(generator)));
        }
    }
    std::uniform_int_distribution<int> low(1, 40);
    std::uniform_int_distribution<int> small(1, 6);
    for (size_t k = 0; k < 4 * ROW; ++k) {
        if (after == After::zeros_then_small_numbers) {
            bytes.push_back(k < ROW ? 0 : static_cast<uint8_t>(small(generator)));
        } else {
            bytes.push_back(static_cast<uint8_t>(low(generator)));
        }
    }
    return bytes;
}

struct EndCase {
    const char *what;
    After after;
    ptrdiff_t found_from_own; // where the region as found ends, from the picture's own end
    ptrdiff_t end_from_own;   // and where it ends then
};

class LastRowEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(LastRowEnd, EndsWhereTheUnitsStopCarryingOnFromTheRowAbove) {
    const EndCase &c = GetParam();
    const std::vector<uint8_t> bytes = picture_then(c.after);
    const UnitStream stream = unit_stream(bytes.data(), bytes.size(), GRAY8);
    const auto own_end = static_cast<ptrdiff_t>(PICTURE_ROWS * ROW);
    const double unrelated = unrelated_distance(stream, 0, PICTURE_ROWS * ROW);
    const size_t found = last_row_end(
        stream, ROW, unrelated, static_cast<size_t>(own_end + c.found_from_own), stream.count);
    EXPECT_EQ(static_cast<ptrdiff_t>(found) - own_end, c.end_from_own) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastRowEnd,
    ::testing::Values(
        EndCase{"the rest of the last row taken on, not the data after it", After::unlike_data, -40,
                0},
        EndCase{"an end found where it is stays", After::unlike_data, 0, 0},
        EndCase{"within a row only", After::like_data, 0, static_cast<ptrdiff_t>(ROW) - 1},
        // A row of padding taken in as a black margin, and small numbers beyond it, as like
        // zeros as a black picture's pixels are.
        EndCase{"not over padding and a table of small numbers", After::zeros_then_small_numbers,
                static_cast<ptrdiff_t>(ROW), static_cast<ptrdiff_t>(ROW)}));

TEST(LastRowEnd, LeavesUnitsNarrowerThanAByteAlone) {
    // Four-bit levels match data by chance too often to tell the end of a row by.
    const std::vector<uint8_t> bytes = picture_then(After::like_data);
    const UnitStream stream = unit_stream(bytes.data(), bytes.size(), GRAY4);
    const size_t row_units = 2 * ROW;
    const size_t end = PICTURE_ROWS * row_units - 40;
    EXPECT_EQ(last_row_end(stream, row_units, 4.0, end, stream.count), end);
}

} // namespace
