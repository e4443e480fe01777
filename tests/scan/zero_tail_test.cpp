// Where a region in pixels narrower than a byte ends in the zeros after a picture (zero_tail.h).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "scan/part_rows.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"
#include "scan/zero_tail.h"

namespace {

constexpr uint16_t GRAY1 = 0;
constexpr uint16_t GRAY2 = 1;
constexpr uint16_t GRAY8 = 4;
constexpr size_t ROW_BYTES = 32;

// Bytes: a row's worth of 0xFF (a picture's white last row), zeros_after zeros, then bytes of
// 0x5A (other data), as much again.
std::vector<uint8_t> white_row_then_zeros(size_t zeros_after) {
    std::vector<uint8_t> bytes(ROW_BYTES, 0xFF);
    bytes.resize(ROW_BYTES + zeros_after, 0);
    bytes.resize(2 * bytes.size() + ROW_BYTES, 0x5A);
    return bytes;
}

struct TailCase {
    const char *what;
    uint16_t format;
    size_t zeros_after;   // bytes of zeros after the white row
    size_t end_bytes;     // where the region as found ends, in bytes from the white row's start
    size_t expected_byte; // where it ends then
};

class ZeroTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(ZeroTail, EndsAtTheLastUnitThatIsNotZeroWhenZerosRunOnARow) {
    const TailCase &c = GetParam();
    const std::vector<uint8_t> bytes = white_row_then_zeros(c.zeros_after);
    const UnitStream stream = unit_stream(bytes.data(), bytes.size(), c.format);
    const size_t units_per_byte = 8 / stream.unit_bits;
    const size_t row_units = ROW_BYTES * units_per_byte;
    EXPECT_EQ(without_zero_tail(stream, row_units, 0, c.end_bytes * units_per_byte),
              c.expected_byte * units_per_byte)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroTail,
    ::testing::Values(TailCase{"1 bit, ends 20 bytes into four rows of zeros", GRAY1, 4 * ROW_BYTES,
                               ROW_BYTES + 20, ROW_BYTES},
                      TailCase{"2 bits, ends a row into four rows of zeros", GRAY2, 4 * ROW_BYTES,
                               2 * ROW_BYTES, ROW_BYTES},
                      TailCase{"zeros that end within a row past it are black", GRAY1, ROW_BYTES,
                               ROW_BYTES + 10, ROW_BYTES + 10},
                      TailCase{"a region that ends before data is left alone", GRAY1, 20,
                               ROW_BYTES + 20, ROW_BYTES + 20},
                      TailCase{"nor in pixels of a byte", GRAY8, 4 * ROW_BYTES, ROW_BYTES + 20,
                               ROW_BYTES + 20}));

// A 1-bit picture of stripes whose rows begin and end in black, as a photo's dark edges do, but
// for its first row's white start, between random bytes and the zeros an archive pads with: the
// refinement begins a few pixels into its first row and takes in its last one across the black
// into the zeros, and the region counted from its start must still end within a row of the
// picture's end.
TEST(ZeroTail, APictureBeforeZerosEndsWithinARowOfItsEnd) {
    constexpr size_t WIDTH = 256;
    constexpr size_t ROWS = 64;
    constexpr size_t BLACK = 40;       // pixels at the start of each row but the first (white)
    constexpr size_t BLACK_RIGHT = 24; // and at its end
    constexpr size_t BEFORE = 2048;
    std::mt19937 generator(5);
    std::uniform_int_distribution<int> any(0, 255);
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < BEFORE; ++k) {
        bytes.push_back(static_cast<uint8_t>(any(generator)));
    }
    std::vector<uint8_t> bits;
    for (size_t y = 0; y < ROWS; ++y) {
        for (size_t x = 0; x < WIDTH; ++x) {
            const bool black = x < BLACK || x + BLACK_RIGHT >= WIDTH;
            const auto stripes = static_cast<uint8_t>((x / 8 + y / 16) % 2);
            bits.push_back(y == 0 && x < BLACK ? 1 : black ? 0 : stripes);
        }
    }
    for (size_t k = 0; k < bits.size(); k += 8) {
        uint8_t byte = 0;
        for (size_t b = 0; b < 8; ++b) {
            byte = static_cast<uint8_t>(byte << 1 | bits[k + b]);
        }
        bytes.push_back(byte);
    }
    bytes.resize(bytes.size() + 2048, 0);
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
