// The border rows of a 2-bit texture that the refinement leaves out: taken in while they carry
// on the texture's statistics and the data beyond differs, never past data, nor where the rows
// beside it give no end, nor beyond a row of zeros of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "scan/scanner.h"
#include "scan/texture_border.h"

namespace {

constexpr uint32_t WIDTH = 101; // 202 bits a row: the rows begin at every bit of a byte
constexpr uint64_t ROW_BITS = 2 * WIDTH;

// Fields of 2 bits, written from bit 7 of bytes[0] on.
void put_field(std::vector<uint8_t> &bytes, uint64_t bit, unsigned value) {
    bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | (value << (6 - bit % 8)));
}

// A dark stone texture, values 0 and 1 with a few 2s; its border rows lighter (more 2s) and
// as smooth along themselves.
std::vector<unsigned> stone_row(std::mt19937 &generator, bool border) {
    std::vector<unsigned> row(WIDTH);
    unsigned value = 0;
    for (unsigned &field : row) {
        const unsigned draw = generator() % 100;
        if (draw < 25) {
            value = border ? (draw < 12 ? 2 : 1) : (draw < 2 ? 2 : generator() % 2);
        }
        field = value;
    }
    return row;
}

struct Fixture {
    std::vector<uint8_t> bytes;
    uint64_t first_bit; // the picture's
    uint64_t rows;      // its rows, border and foot of zeros included
    ScanRegion inner;   // the rows the refinement found
};

// Random bytes, then `before` noise bytes, the texture (top border rows, inner rows, foot
// border rows, rows of zeros), then random bytes again; inner rows texture_rows.
Fixture textured(uint64_t top, uint64_t inner_rows, uint64_t foot, uint64_t zero_rows, double score,
                 bool data_beside = true) {
    std::mt19937 generator(7);
    Fixture fixture{};
    const uint64_t lead_bytes = 3001;
    fixture.first_bit = lead_bytes * 8 + 2; // a field boundary inside a byte
    fixture.rows = top + inner_rows + foot + zero_rows;
    fixture.bytes.assign(lead_bytes + (fixture.rows * ROW_BITS + 7) / 8 + 3001, 0);
    for (size_t i = 0; i < fixture.bytes.size(); ++i) {
        const bool inside =
            i >= lead_bytes && i <= (fixture.first_bit + fixture.rows * ROW_BITS) / 8;
        fixture.bytes[i] = inside ? 0 : static_cast<uint8_t>(data_beside ? generator() : 0);
    }
    if (!data_beside) {
        // The texture carries on far beyond the rows looked at.
        for (uint64_t bit = 0; bit + ROW_BITS <= fixture.bytes.size() * 8; bit += ROW_BITS) {
            const std::vector<unsigned> row = stone_row(generator, false);
            for (uint32_t x = 0; x < WIDTH; ++x) {
                put_field(fixture.bytes, bit + 2 * x, row[x]);
            }
        }
    }
    for (uint64_t y = 0; data_beside && y < top + inner_rows + foot; ++y) {
        const std::vector<unsigned> row = stone_row(generator, y < top || y >= top + inner_rows);
        for (uint32_t x = 0; x < WIDTH; ++x) {
            put_field(fixture.bytes, fixture.first_bit + y * ROW_BITS + 2 * x, row[x]);
        }
    }
    const uint64_t inner_bit = fixture.first_bit + top * ROW_BITS;
    fixture.inner = {inner_bit / 8,
                     static_cast<uint8_t>(7 - inner_bit % 8),
                     (inner_bit % 8 + inner_rows * ROW_BITS + 7) / 8,
                     1,
                     WIDTH,
                     inner_rows,
                     score};
    return fixture;
}

// The fixture with one row of the region the refinement found, counted from its first, all
// zeros.
Fixture with_row_cleared(Fixture fixture, uint64_t row) {
    const uint64_t from = fixture.inner.offset * 8 + 7 - fixture.inner.bit + row * ROW_BITS;
    for (uint64_t bit = from; bit < from + ROW_BITS; ++bit) {
        fixture.bytes[bit / 8] = static_cast<uint8_t>(fixture.bytes[bit / 8] & ~(0x80U >> bit % 8));
    }
    return fixture;
}

uint64_t first_bit_of(const ScanRegion &region) {
    return region.offset * 8 + 7 - region.bit;
}

TEST(TextureBorder, TakesInTheBorderRowsAndTheFootOfZerosUpToTheData) {
    const Fixture fixture = textured(9, 120, 20, 2, 0.5);
    const ScanRegion grown =
        with_texture_border(fixture.bytes.data(), fixture.bytes.size(), fixture.inner);
    EXPECT_EQ(first_bit_of(grown), fixture.first_bit);
    EXPECT_EQ(grown.rows, fixture.rows);
    EXPECT_EQ(grown.length, (fixture.first_bit % 8 + fixture.rows * ROW_BITS + 7) / 8);
}

TEST(TextureBorder, LeavesARegionAsItIs) {
    struct Case {
        const char *what;
        Fixture fixture;
    };
    const Case cases[] = {
        // Its rows match as a picture's do: the refinement found its edges.
        {"strong rows", textured(9, 120, 20, 2, 0.8)},
        // Random bytes right beside it.
        {"data beside", textured(0, 120, 0, 0, 0.5)},
        // More than 32 rows alike either way: nothing shows where it ends.
        {"no end in sight", textured(0, 120, 0, 0, 0.5, false)},
        // It begins or ends with a row of zeros, its black top or foot: the rows beyond it,
        // however alike, are not its border.
        {"a top of zeros", with_row_cleared(textured(9, 120, 0, 0, 0.5), 0)},
        {"a foot of zeros", with_row_cleared(textured(0, 120, 20, 2, 0.5), 119)},
    };
    for (const Case &one : cases) {
        const Fixture &fixture = one.fixture;
        const ScanRegion same =
            with_texture_border(fixture.bytes.data(), fixture.bytes.size(), fixture.inner);
        EXPECT_EQ(same.offset, fixture.inner.offset) << one.what;
        EXPECT_EQ(same.bit, fixture.inner.bit) << one.what;
        EXPECT_EQ(same.rows, fixture.inner.rows) << one.what;
        EXPECT_EQ(same.length, fixture.inner.length) << one.what;
    }
}

TEST(TextureBorder, StopsAtRowsOfTheValuesTheTextureHardlyHolds) {
    // Rows of value 3 (0xFF bytes) before the border: as smooth as can be, but no rows of it.
    Fixture fixture = textured(9, 120, 20, 2, 0.5);
    const uint64_t plain_rows = 5;
    for (uint64_t bit = fixture.first_bit - plain_rows * ROW_BITS; bit < fixture.first_bit;
         bit += 2) {
        fixture.bytes[bit / 8] =
            static_cast<uint8_t>(fixture.bytes[bit / 8] | (3U << (6 - bit % 8)));
    }
    const ScanRegion grown =
        with_texture_border(fixture.bytes.data(), fixture.bytes.size(), fixture.inner);
    EXPECT_EQ(first_bit_of(grown), fixture.first_bit);
}

} // namespace
