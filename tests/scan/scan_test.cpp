// The scanner's pieces on small made-up data: the first pass's smoothness, the refinement's
// edges, the strips of tiles, the viewer's keys and the image names, and whole scans on one
// thread and on many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "render/pixel_formats.h"
#include "scan/bit_runs.h"
#include "scan/black_margins.h"
#include "scan/block_stats.h"
#include "scan/gray_neighbours.h"
#include "scan/icon_beside_run.h"
#include "scan/icon_margins.h"
#include "scan/join_pieces.h"
#include "scan/noise_bounds.h"
#include "scan/number_fields.h"
#include "scan/overlaps.h"
#include "scan/own_width.h"
#include "scan/pixel_units.h"
#include "scan/plain_pixels.h"
#include "scan/refine.h"
#include "scan/region_filter.h"
#include "scan/region_rest.h"
#include "scan/scan_export.h"
#include "scan/scan_fixtures.h"
#include "scan/scan_report.h"
#include "scan/scanner.h"
#include "scan/short_words.h"
#include "scan/small_pictures.h"
#include "scan/small_stretches.h"
#include "scan/strip_width.h"
#include "scan/whole_pictures.h"

namespace {

// A gray picture: soft waves, a few hard edges, nothing that repeats along a row.
std::vector<uint8_t> gray_picture(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double level = 120 + 60 * std::sin(x / 9.0 + y / 23.0) * std::cos(y / 7.0 - x / 31.0);
            if ((x / 37 + y / 11) % 3 == 0) {
                level += 50;
            }
            pixels[size_t{y} * width + x] = static_cast<uint8_t>(std::clamp(level, 0.0, 255.0));
        }
    }
    return pixels;
}

// The picture in XRGB 1555 words, red and blue from the gray level, green from its inverse.
std::vector<uint8_t> as_1555(const std::vector<uint8_t> &gray) {
    std::vector<uint8_t> words;
    for (const uint8_t level : gray) {
        const unsigned v = level >> 3;
        const unsigned word = (v << 10) | ((31 - v) << 5) | v;
        words.push_back(static_cast<uint8_t>(word & 0xFF));
        words.push_back(static_cast<uint8_t>(word >> 8));
    }
    return words;
}

TEST(MeanPairDifference, KnownHistograms) {
    const uint32_t two_values[11] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // Of the 16 ordered pairs, 8 differ by 10.
    EXPECT_DOUBLE_EQ(mean_pair_difference(two_values, 11), 5.0);
    const uint32_t one_value[4] = {0, 7, 0, 0};
    EXPECT_DOUBLE_EQ(mean_pair_difference(one_value, 4), 0.0);
}

TEST(BlockSmoothness, RandomZerosAndPictures) {
    const std::vector<uint8_t> noise = random_bytes(SCAN_BLOCK_BYTES, 1);
    EXPECT_EQ(smooth_formats(measure_block(noise.data(), noise.size()), 0x1FF), 0);

    const std::vector<uint8_t> zeros(SCAN_BLOCK_BYTES, 0);
    const BlockSmoothness flat = measure_block(zeros.data(), zeros.size());
    EXPECT_EQ(flat_formats(flat, 0x1FF), 0x1FF);
    EXPECT_EQ(smooth_formats(flat, 0x1FF), 0);

    const std::vector<uint8_t> gray = gray_picture(64, 4);
    EXPECT_NE(smooth_formats(measure_block(gray.data(), SCAN_BLOCK_BYTES), 0x1FF) & (1U << 4), 0);
    // The 16-bit words begin at the block's second byte: the phase that reads them whole.
    std::vector<uint8_t> words = as_1555(gray_picture(64, 4));
    words.insert(words.begin(), 0x5A);
    const BlockSmoothness shifted = measure_block(words.data(), SCAN_BLOCK_BYTES);
    EXPECT_NE(smooth_formats(shifted, 0x1FF) & (1U << 5), 0);
    EXPECT_EQ(shifted.phase[5], 1);
}

TEST(PixelUnits, FieldsInTheViewersOrder) {
    const uint8_t byte = 0xB4; // 1011 0100
    const UnitStream nibbles = unit_stream(&byte, 1, 2);
    const UnitStream swapped = unit_stream(&byte, 1, 3);
    const UnitStream bits = unit_stream(&byte, 1, 0);
    ASSERT_EQ(nibbles.count, 2U);
    EXPECT_EQ(narrow_field(nibbles, 0), 0xBU);
    EXPECT_EQ(narrow_field(nibbles, 1), 0x4U);
    EXPECT_EQ(narrow_field(swapped, 0), 0x4U);
    EXPECT_EQ(narrow_field(swapped, 1), 0xBU);
    ASSERT_EQ(bits.count, 8U);
    EXPECT_EQ(narrow_field(bits, 0), 1U);
    EXPECT_EQ(narrow_field(bits, 1), 0U);
    EXPECT_EQ(narrow_field(bits, 7), 0U);
    // XRGB 1555 words: 0x7FFF and 0x0000 differ by 31 in each channel.
    const uint8_t words[4] = {0xFF, 0x7F, 0x00, 0x00};
    EXPECT_EQ(unit_distance(unit_stream(words, 4, 5), 0, 1), 93U);
}

// A picture between random bytes, or between runs of zeros: the refinement finds its first
// and last byte to within a row, and the row lag beats the lags beside it.
TEST(Refinement, EdgesWithinARow) {
    const uint32_t width = 120;
    const uint32_t height = 50;
    const std::vector<uint8_t> picture = gray_picture(width, height);
    for (const bool zeros_around : {false, true}) {
        std::vector<uint8_t> file =
            zeros_around ? std::vector<uint8_t>(3001, 0) : random_bytes(3001, 2);
        const size_t start = file.size();
        file.insert(file.end(), picture.begin(), picture.end());
        const std::vector<uint8_t> after =
            zeros_around ? std::vector<uint8_t>(2000, 0) : random_bytes(2000, 3);
        file.insert(file.end(), after.begin(), after.end());

        const UnitStream stream = unit_stream(file.data(), file.size(), 4);
        const RefinedRegion region = refine_region(stream, 0, stream.count, width);
        SCOPED_TRACE(zeros_around ? "zeros around" : "random bytes around");
        EXPECT_LE(distance(region.first_unit, start), static_cast<long>(width));
        EXPECT_LE(distance(region.first_unit + region.unit_count, start + picture.size()),
                  static_cast<long>(width));
        EXPECT_GT(region.score, 0.5);
        EXPECT_LT(region.lag_contrast, 0.9);
    }
}

// The picture in 4-bit gray, two pixels a byte, the first in the high nibble.
std::vector<uint8_t> as_gray4(const std::vector<uint8_t> &gray) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < gray.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>((gray[i] & 0xF0) | (gray[i + 1] >> 4)));
    }
    return bytes;
}

// A table of jump entries of 16 bytes, as machine code holds: the same opcodes at the same
// places of each entry, random addresses between them.
std::vector<uint8_t> jump_table(size_t entries, unsigned seed) {
    std::vector<uint8_t> table;
    const std::vector<uint8_t> addresses = random_bytes(entries * 8, seed);
    for (size_t k = 0; k < entries; ++k) {
        const uint8_t *address = addresses.data() + k * 8;
        const uint8_t entry[16] = {0xFF,       0x25,       address[0], address[1],
                                   address[2], address[3], 0x68,       static_cast<uint8_t>(k),
                                   0x00,       0x00,       0x00,       0xE9,
                                   address[4], address[5], address[6], address[7]};
        table.insert(table.end(), entry, entry + 16);
    }
    return table;
}

// Entries of 16 bytes line up with rows of 128 bytes and match one row on as well as the
// picture's rows do, but along a row they are as rough as random bytes: the picture ends
// where they begin.
TEST(Refinement, EndsWhereRoughRowsBegin) {
    const uint32_t width = 256; // 128 bytes a row
    const std::vector<uint8_t> picture = as_gray4(gray_picture(width, 60));
    std::vector<uint8_t> file = random_bytes(1000, 10);
    const size_t start = file.size();
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> table = jump_table(64, 11);
    file.insert(file.end(), table.begin(), table.end());
    const std::vector<uint8_t> tail = random_bytes(2000, 12);
    file.insert(file.end(), tail.begin(), tail.end());

    const UnitStream stream = unit_stream(file.data(), file.size(), 2);
    const RefinedRegion region = refine_region(stream, 0, stream.count, width);
    EXPECT_LE(distance(region.first_unit, 2 * start), static_cast<long>(width));
    EXPECT_LE(distance(region.first_unit + region.unit_count, 2 * (start + picture.size())),
              static_cast<long>(width));
}

// A table of rising numbers, a byte each, each a step of 0 to 2 above the last (counts or
// offsets): smooth along its rows, yet each row about half the range of a byte above the one
// before it.
std::vector<uint8_t> rising_bytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    unsigned value = 0;
    for (uint8_t &byte : bytes) {
        value += generator() % 3;
        byte = static_cast<uint8_t>(value);
    }
    return bytes;
}

// A picture before a table whose rows are smooth along themselves, as a picture's plain or
// anti-aliased edge rows are, but unlike the picture's last row and each other: the region
// ends with the picture, and still takes in a plain last row of the picture's own.
TEST(Refinement, EdgeRowsCarryOnFromThePicture) {
    const uint32_t width = 120;
    const std::vector<uint8_t> picture = gray_picture(width, 40);
    for (const bool plain_last_row : {false, true}) {
        std::vector<uint8_t> file = random_bytes(3000, 30);
        const size_t start = file.size();
        file.insert(file.end(), picture.begin(), picture.end());
        if (plain_last_row) {
            file.insert(file.end(), width, 0xE0);
        }
        const size_t picture_end = file.size();
        const std::vector<uint8_t> table = rising_bytes(size_t{width} * 30, 31);
        file.insert(file.end(), table.begin(), table.end());
        const std::vector<uint8_t> tail = random_bytes(3000, 32);
        file.insert(file.end(), tail.begin(), tail.end());

        const UnitStream stream = unit_stream(file.data(), file.size(), 4);
        const RefinedRegion region = refine_region(stream, 0, stream.count, width);
        SCOPED_TRACE(plain_last_row ? "a plain last row" : "no plain last row");
        EXPECT_LE(distance(region.first_unit, start), static_cast<long>(width));
        EXPECT_LE(distance(region.first_unit + region.unit_count, picture_end),
                  static_cast<long>(width));
    }
}

// A picture after kilobytes of padding whose last rows, a soft shadow smooth along each row,
// differ from the row above more than two units drawn apart from the file, mostly zeros, do;
// but less than two units drawn apart from the two rows: the shadow carries on from the
// picture, and the region ends with it.
TEST(Refinement, AShadowCarriesOnFromAPictureAmongZeros) {
    const uint32_t width = 120;
    const uint32_t shadow_rows = 6;
    std::vector<uint8_t> file = random_bytes(3000, 33);
    file.resize(file.size() + 60000, 0);
    const size_t start = file.size();
    const std::vector<uint8_t> picture = gray_picture(width, 30);
    file.insert(file.end(), picture.begin(), picture.end());
    for (uint32_t y = 0; y < shadow_rows; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            file.push_back(static_cast<uint8_t>(40 + (x * 3 + y * 20) % 120));
        }
    }
    const size_t picture_end = file.size();
    file.resize(file.size() + 2000, 0);
    const std::vector<uint8_t> tail = random_bytes(3000, 34);
    file.insert(file.end(), tail.begin(), tail.end());

    const UnitStream stream = unit_stream(file.data(), file.size(), 4);
    const RefinedRegion region = refine_region(stream, 0, stream.count, width);
    EXPECT_LE(distance(region.first_unit, start), static_cast<long>(width));
    EXPECT_LE(distance(region.first_unit + region.unit_count, picture_end),
              static_cast<long>(width));
}

// Records of 16 bytes, which line up with the rows of 64 of a narrow picture, more rows of them
// than the padding's reach in rows, then kilobytes of padding, then the picture: the region is
// the picture's, not the records' across the padding.
TEST(Refinement, BeginsAfterKilobytesOfPaddingAndTheRecordsBeforeThem) {
    const uint32_t width = 64;
    std::vector<uint8_t> file = random_bytes(3000, 35);
    for (int k = 0; k < 600; ++k) {
        const uint8_t record[16] = {0x7D, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, static_cast<uint8_t>(k),
                                    0,    0,    0,    0,    0, 0, 0};
        file.insert(file.end(), std::begin(record), std::end(record));
    }
    file.resize(file.size() + 7435, 0);
    const size_t start = file.size();
    const std::vector<uint8_t> picture = gray_picture(width, 90);
    file.insert(file.end(), picture.begin(), picture.end());
    const size_t picture_end = file.size();
    const std::vector<uint8_t> tail = random_bytes(3000, 36);
    file.insert(file.end(), tail.begin(), tail.end());

    const UnitStream stream = unit_stream(file.data(), file.size(), 4);
    const RefinedRegion region = refine_region(stream, 0, stream.count, width);
    EXPECT_LE(distance(region.first_unit, start), static_cast<long>(width));
    EXPECT_LE(distance(region.first_unit + region.unit_count, picture_end),
              static_cast<long>(width));
}

// A picture with a white top row after padding that is shorter than a row, the smooth end of
// other data before it: the row of that end and the padding is plain only by its zeros, and
// stays out of the region, as does a row of zeros but for a few units (a black top row with
// the tips of a sprite) not.
TEST(Refinement, NoRowOfPaddingAndOtherDataBeforeAPicture) {
    const uint32_t width = 120;
    std::vector<uint8_t> picture(width, 0xFF);
    const std::vector<uint8_t> rest = gray_picture(width, 40);
    picture.insert(picture.end(), rest.begin(), rest.end());
    const struct {
        size_t other_bytes; // of the row before the picture, the rest zeros
        bool taken;
    } cases[] = {{30, false}, {50, false}, {6, true}};
    for (const auto &one : cases) {
        SCOPED_TRACE(one.other_bytes);
        std::vector<uint8_t> file = random_bytes(3000, 39);
        for (size_t i = 0; i < one.other_bytes; ++i) {
            file.push_back(static_cast<uint8_t>(200 + i / 8)); // a smooth end of other data
        }
        file.insert(file.end(), width - one.other_bytes, 0);
        const size_t start = file.size();
        file.insert(file.end(), picture.begin(), picture.end());
        const std::vector<uint8_t> tail = random_bytes(3000, 40);
        file.insert(file.end(), tail.begin(), tail.end());

        const UnitStream stream = unit_stream(file.data(), file.size(), 4);
        const RefinedRegion region = refine_region(stream, 0, stream.count, width);
        const size_t first = one.taken ? start - width : start;
        EXPECT_LT(distance(region.first_unit, first), static_cast<long>(width / 2));
        EXPECT_LE(distance(region.first_unit + region.unit_count, start + picture.size()),
                  static_cast<long>(width));
    }
}

// Rows of 16-bit records of two words, the first the same in every record, the second one
// per row (a table in machine code): each row repeats itself two words on.
std::vector<uint8_t> two_word_records(uint32_t words_per_row, uint32_t rows, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < rows; ++y) {
        const auto second = static_cast<uint16_t>(generator());
        for (uint32_t x = 0; x < words_per_row; ++x) {
            const uint16_t word = x % 2 == 0 ? 0x7C00 : second;
            bytes.push_back(static_cast<uint8_t>(word & 0xFF));
            bytes.push_back(static_cast<uint8_t>(word >> 8));
        }
    }
    return bytes;
}

// A 16-bit picture after rows that repeat themselves two pixels on, which a row of a picture
// in 16-bit pixels rarely does without being of one colour: they stay out of its region.
TEST(Refinement, NoRowsOfRecordsBeforeASixteenBitPicture) {
    const uint32_t width = 120;
    const std::vector<uint8_t> picture = as_1555(gray_picture(width, 40));
    std::vector<uint8_t> file = random_bytes(3001, 33);
    const std::vector<uint8_t> records = two_word_records(width, 6, 34);
    file.insert(file.end(), records.begin(), records.end());
    const size_t start = file.size();
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 35);
    file.insert(file.end(), tail.begin(), tail.end());

    const UnitStream stream = unit_stream(file.data() + 1, file.size() - 1, 5);
    const RefinedRegion region = refine_region(stream, 0, stream.count, width);
    EXPECT_LE(distance(2 * region.first_unit + 1, start), 2L * width);
    EXPECT_LE(distance(2 * (region.first_unit + region.unit_count) + 1, start + picture.size()),
              2L * width);
}

// A small picture whose first three rows are followed by three rows unlike the ones beside
// them (a strong edge, here noise): the rows before the edge gain clearly, then lose about as
// much, and are still the picture's top.
TEST(Refinement, KeepsTheRowsBeforeAStrongEdgeNearTheTop) {
    const uint32_t width = 40;
    std::vector<uint8_t> picture = gray_picture(width, 60);
    const std::vector<uint8_t> noise = random_bytes(size_t{width} * 3, 36);
    std::copy(noise.begin(), noise.end(), picture.begin() + size_t{width} * 3);
    std::vector<uint8_t> file = random_bytes(3000, 37);
    const size_t start = file.size();
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 38);
    file.insert(file.end(), tail.begin(), tail.end());

    const UnitStream stream = unit_stream(file.data(), file.size(), 4);
    const RefinedRegion region = refine_region(stream, 0, stream.count, width);
    EXPECT_LE(distance(region.first_unit, start), static_cast<long>(width));
    EXPECT_LE(distance(region.first_unit + region.unit_count, start + picture.size()),
              static_cast<long>(width));
}

// A picture of 1-bit rows in three pieces, black bands of a few rows between them: from the
// region of any one piece, the pieces beside it across the bands are joined to it, and
// nothing is joined across random bytes.
TEST(JoinPieces, PiecesAcrossBlackBandsJoined) {
    const uint32_t width = 200; // 25 bytes a row
    const size_t row_bytes = width / 8;
    std::vector<uint8_t> gray = gray_picture(width, 60);
    std::vector<uint8_t> bits(gray.size() / 8, 0);
    for (size_t i = 0; i < gray.size(); ++i) {
        bits[i / 8] |= static_cast<uint8_t>((gray[i] >= 128 ? 1 : 0) << (7 - i % 8));
    }
    for (const size_t band : {18U, 40U}) { // rows of zeros in the picture
        std::fill_n(bits.begin() + static_cast<long>(band * row_bytes), 4 * row_bytes, 0);
    }
    std::vector<uint8_t> file = random_bytes(2000, 34);
    const size_t start = file.size();
    file.insert(file.end(), bits.begin(), bits.end());
    const size_t end = file.size();
    const std::vector<uint8_t> tail = random_bytes(2000, 35);
    file.insert(file.end(), tail.begin(), tail.end());

    const struct { size_t first_row, rows; } pieces[] = {{0, 18}, {22, 18}, {44, 16}};
    for (const auto &piece : pieces) {
        SCOPED_TRACE(piece.first_row);
        const ScanRegion region{start + piece.first_row * row_bytes,
                                7,
                                piece.rows * row_bytes,
                                0,
                                width,
                                piece.rows,
                                0.8};
        const ScanRegion joined = with_pieces_joined(file.data(), file.size(), region);
        EXPECT_LE(distance(joined.offset, start), static_cast<long>(row_bytes));
        EXPECT_LE(distance(joined.offset + joined.length, end), static_cast<long>(row_bytes));
        EXPECT_EQ(joined.format, 0);
        EXPECT_EQ(joined.width, width);
    }
    const ScanRegion alone{start, 7, end - start, 0, width, 60, 0.8};
    const ScanRegion same = with_pieces_joined(file.data(), file.size(), alone);
    EXPECT_EQ(same.offset, alone.offset);
    EXPECT_EQ(same.length, alone.length);
}

// Two pieces of a picture with rows between them that are only weakly like the row above (a
// texture's): from the region of the second, the first is joined to it across those rows, and
// nothing across rows of random bytes.
TEST(JoinPieces, PiecesAcrossWeaklyAlikeRowsJoined) {
    const uint32_t width = 160;
    const size_t gap_rows = 12;
    std::mt19937 generator(42);
    for (const bool weak : {true, false}) {
        SCOPED_TRACE(weak);
        std::vector<uint8_t> file = random_bytes(4000, 43);
        const size_t start = file.size();
        const std::vector<uint8_t> picture = gray_picture(width, 40 + gap_rows + 40);
        file.insert(file.end(), picture.begin(), picture.begin() + 40L * width);
        for (size_t row = 40; row < 40 + gap_rows; ++row) {
            for (uint32_t x = 0; x < width; ++x) {
                const int noise = static_cast<int>(generator() % 81) - 40;
                const int level = picture[row * width + x] + noise;
                file.push_back(weak ? static_cast<uint8_t>(std::clamp(level, 0, 255))
                                    : static_cast<uint8_t>(generator()));
            }
        }
        const size_t second_at = file.size();
        file.insert(file.end(), picture.begin() + static_cast<long>((40 + gap_rows) * width),
                    picture.end());
        const size_t end = file.size();
        const std::vector<uint8_t> tail = random_bytes(4000, 44);
        file.insert(file.end(), tail.begin(), tail.end());

        const ScanRegion second{second_at, 7, end - second_at, 4, width, 40, 0.8};
        const ScanRegion joined = with_pieces_joined(file.data(), file.size(), second);
        EXPECT_LE(distance(joined.offset, weak ? start : second_at), static_cast<long>(width));
        EXPECT_LE(distance(joined.offset + joined.length, end), static_cast<long>(width));
    }
}

// A picture with rows of zeros above and below it between random bytes: runs of zeros that
// make whole rows with the region are its margins, and runs that do not, padding. Padding
// above it leaves the rows below to be judged with the region alone, and so does a run longer
// than any margin on either side (an archive's padding of kilobytes) the run on the other.
TEST(BlackMargins, RunsOfZerosThatMakeWholeRows) {
    const uint32_t width = 100;
    const struct {
        size_t zeros_above, zeros_below;
        bool above_taken, below_taken;
    } cases[] = {{5 * width, 10 * width, true, true},
                 {0, 7 * width, true, true},
                 {5 * width + 37, 10 * width, false, true},
                 {0, 7 * width + 50, false, false},
                 {5 * width + 37, 7 * width + 50, false, false},
                 {70 * width + 37, 7 * width, false, true},
                 {70 * width, 7 * width, false, true},
                 {5 * width, 70 * width + 50, true, false},
                 {70 * width + 37, 70 * width + 50, false, false}};
    for (const auto &one : cases) {
        SCOPED_TRACE(one.zeros_above + 1000 * one.zeros_below);
        std::vector<uint8_t> file = random_bytes(3000, 40);
        file.back() = 0x5A; // the zeros begin after it
        const size_t picture_at = file.size();
        file.insert(file.end(), one.zeros_above, 0);
        const size_t core_at = file.size();
        std::vector<uint8_t> core = gray_picture(width, 30);
        std::replace(core.begin(), core.end(), uint8_t{0}, uint8_t{1});
        file.insert(file.end(), core.begin(), core.end());
        file.insert(file.end(), one.zeros_below, 0);
        const size_t picture_end = file.size();
        const std::vector<uint8_t> tail = random_bytes(3000, 41);
        file.insert(file.end(), tail.begin(), tail.end());
        file[picture_end] = 0xA5;

        const ScanRegion region{core_at, 7, core.size(), 4, width, 30, 0.8};
        const ScanRegion margined = with_whole_black_rows(file.data(), file.size(), region);
        const size_t first = one.above_taken ? picture_at : core_at;
        const size_t last = one.below_taken ? picture_end : core_at + core.size();
        EXPECT_EQ(margined.offset, first);
        EXPECT_EQ(margined.offset + margined.length, last);
        EXPECT_EQ(margined.rows, (last - first) / width);
    }
}

// A picture of one bit a pixel whose rows end within a byte (873 pixels), its foot rows all
// zeros, found a few pixels into its first byte or from it: the run of zeros after it is its
// margin when it makes whole rows, counted in bits, with the region; else it is padding. A
// region found on past the ink into the zeros is left as it is: where they stop is no sign.
TEST(BlackMargins, WholeRowsOfBitPackedPixels) {
    const uint32_t width = 873;
    const uint32_t inked_rows = 40;
    const struct {
        uint8_t bit;
        uint32_t zero_rows;
        size_t extra_zeros;
        uint32_t found_rows; // of the region, from its first byte
        bool taken;
    } cases[] = {{7, 30, 0, 40, true},
                 {3, 30, 0, 40, true},
                 {3, 12, 0, 40, true},
                 {3, 30, 50, 40, false},
                 {3, 30, 0, 42, false}};
    for (const auto &one : cases) {
        SCOPED_TRACE(one.bit * 1000 + one.zero_rows * 10 + one.extra_zeros + one.found_rows);
        std::vector<uint8_t> file = random_bytes(3000, 45);
        const size_t picture_at = file.size();
        const size_t inked_bytes = size_t{inked_rows} * width / 8; // whole bytes at 40 rows
        std::vector<uint8_t> ink = random_bytes(inked_bytes, 46);
        std::replace(ink.begin(), ink.end(), uint8_t{0}, uint8_t{0x81});
        file.insert(file.end(), ink.begin(), ink.end());
        const uint32_t rows = inked_rows + one.zero_rows;
        const size_t picture_end = picture_at + (size_t{rows} * width + 7) / 8 + one.extra_zeros;
        file.resize(picture_end, 0);
        const std::vector<uint8_t> tail = random_bytes(3000, 47);
        file.insert(file.end(), tail.begin(), tail.end());
        file[picture_end] = 0xA5;

        const size_t first_bit = picture_at * 8 + (7 - one.bit);
        const auto end_of = [&](uint32_t count) {
            return (first_bit + size_t{count} * width + 7) / 8;
        };
        const ScanRegion region{picture_at, one.bit, end_of(one.found_rows) - picture_at,
                                0,          width,   one.found_rows,
                                0.8};
        const ScanRegion margined = with_whole_black_rows(file.data(), file.size(), region);
        EXPECT_EQ(margined.offset, picture_at);
        EXPECT_EQ(margined.bit, one.bit);
        EXPECT_EQ(margined.rows, one.taken ? rows : one.found_rows);
        EXPECT_EQ(margined.offset + margined.length, end_of(margined.rows));
    }
}

// A dark sprite, a square of ink in the middle of its black frame, its margins as deep above
// as below, with padding that is not whole rows beyond one margin, or more than 64 rows of it,
// and data beyond the other: found from its first inked byte, mid-row, or with its top margin
// already, its region takes in both margins.
TEST(BlackMargins, AsDeepAsTheMarginBesideTheData) {
    const uint32_t width = 100;
    const uint32_t height = 30;
    std::vector<uint8_t> sprite(size_t{width} * height, 0);
    for (uint32_t y = 6; y < height - 6; ++y) {
        for (uint32_t x = 40; x < 60; ++x) {
            sprite[size_t{y} * width + x] = static_cast<uint8_t>(60 + x + y);
        }
    }
    const size_t inked_first = 6 * width + 40;
    const struct {
        bool padding_before;
        size_t region_first; // in the sprite
        uint32_t rows;
        size_t padding;
    } cases[] = {
        {true, inked_first, 18, 737},  {false, inked_first, 18, 737},  {false, 0, 24, 737},
        {true, inked_first, 18, 8037}, {false, inked_first, 18, 8037}, {false, 0, 24, 8037}};
    for (const auto &one : cases) {
        SCOPED_TRACE((one.padding_before ? 100000 : 0) + one.region_first + one.padding * 10);
        std::vector<uint8_t> file = random_bytes(3000, 42);
        file.back() = 0x5A;
        if (one.padding_before) {
            file.insert(file.end(), one.padding, 0);
        }
        const size_t picture_at = file.size();
        file.insert(file.end(), sprite.begin(), sprite.end());
        if (!one.padding_before) {
            file.insert(file.end(), one.padding, 0);
        }
        const size_t data_at = file.size();
        const std::vector<uint8_t> tail = random_bytes(3000, 43);
        file.insert(file.end(), tail.begin(), tail.end());
        file[data_at] = 0xA5;

        const ScanRegion region{
            picture_at + one.region_first, 7, size_t{one.rows} * width, 4, width, one.rows, 0.8};
        const ScanRegion margined = with_whole_black_rows(file.data(), file.size(), region);
        EXPECT_LE(distance(margined.offset, picture_at), static_cast<long>(width));
        EXPECT_LE(distance(margined.offset + margined.length, picture_at + sprite.size()),
                  static_cast<long>(width));
        EXPECT_EQ(margined.length, size_t{margined.rows} * width);
    }
}

// A word on black in 4-bit pixels whose rows end within a byte, as deep in its black above as
// below, with kilobytes of padding on one side and other data on the other: found from its ink,
// its region takes in as deep a margin on the padded side as the one beside the data. Not when
// its ink fills its rows (that margin then makes whole rows with the region, and is taken alone),
// nor when other data lies where the margin on the padded side would.
TEST(BlackMargins, AsDeepIntoPaddingAsBesideTheData) {
    const uint32_t width = 159;
    const uint32_t height = 53;
    const uint32_t margin_rows = 9;
    const struct {
        bool padding_before;
        uint32_t ink_from, ink_to; // the columns of the ink
        bool data_at_ink;          // other data in place of the padding and the top margin
        bool top_taken, foot_taken;
    } cases[] = {{true, 40, 100, false, true, true},
                 {false, 40, 100, false, true, true},
                 {true, 0, 159, false, false, true},
                 {true, 40, 100, true, false, false}};
    for (const auto &one : cases) {
        SCOPED_TRACE((one.padding_before ? 1000 : 0) + one.ink_from + (one.data_at_ink ? 1 : 0));
        std::vector<uint8_t> pixels(size_t{width} * height, 0);
        for (uint32_t y = margin_rows; y < height - margin_rows; ++y) {
            for (uint32_t x = one.ink_from; x < one.ink_to; ++x) {
                pixels[size_t{y} * width + x] = static_cast<uint8_t>(1 + (x * 7 + y * 3) % 15);
            }
        }
        std::vector<uint8_t> sprite((pixels.size() + 1) / 2, 0);
        for (size_t i = 0; i < pixels.size(); ++i) {
            sprite[i / 2] |= static_cast<uint8_t>(pixels[i] << (i % 2 == 0 ? 4 : 0));
        }
        std::vector<uint8_t> file = random_bytes(3000, 48);
        std::replace(file.begin(), file.end(), uint8_t{0}, uint8_t{0x11});
        if (one.padding_before) {
            file.insert(file.end(), 3000, 0);
        }
        const size_t picture_at = file.size();
        file.insert(file.end(), sprite.begin(), sprite.end());
        if (!one.padding_before) {
            file.insert(file.end(), 3000, 0);
        }
        const size_t picture_end = picture_at + sprite.size();
        std::vector<uint8_t> tail = random_bytes(3000, 49);
        std::replace(tail.begin(), tail.end(), uint8_t{0}, uint8_t{0x22});
        file.insert(file.end(), tail.begin(), tail.end());
        if (one.data_at_ink) {
            // The data runs up to the ink's first row: no margin above it at all.
            std::fill_n(file.begin() + static_cast<long>(picture_at) - 3000,
                        3000 + margin_rows * width / 2, uint8_t{0x33});
        }

        const uint64_t first_bit =
            uint64_t{picture_at} * 8 + (uint64_t{margin_rows} * width + one.ink_from) * 4;
        const uint32_t rows = height - 2 * margin_rows;
        const uint64_t end = (first_bit + uint64_t{rows} * width * 4 + 7) / 8;
        const ScanRegion region{first_bit / 8,
                                static_cast<uint8_t>(7 - first_bit % 8),
                                end - first_bit / 8,
                                2,
                                width,
                                rows,
                                0.8};
        const ScanRegion margined = with_whole_black_rows(file.data(), file.size(), region);
        const long row = width / 2;
        EXPECT_LE(distance(margined.offset, one.top_taken ? picture_at : region.offset), row);
        EXPECT_LE(distance(margined.offset + margined.length, one.foot_taken ? picture_end : end),
                  row);
        EXPECT_EQ((margined.offset * 8 + 7 - margined.bit) % 4, 0U);
    }
}

// A region over a whole picture and a better-scoring piece of it: the whole claims first when
// its rows beside the piece bear out on their own, not when they are random bytes, nor when the
// piece scores far better, nor for a whole of another width.
TEST(WholePictures, AWholeWhoseRestBearsOutRanksAboveItsPiece) {
    const uint32_t width = 120;
    const uint32_t rows = 60;
    const struct {
        bool rest_is_picture;
        double piece_score;
        uint32_t whole_width;
        bool raised;
    } cases[] = {{true, 0.75, width, true},
                 {false, 0.75, width, false},
                 {true, 0.95, width, false},
                 {true, 0.75, width / 2, false}};
    for (const auto &one : cases) {
        SCOPED_TRACE(std::to_string(one.rest_is_picture) + " " + std::to_string(one.piece_score) +
                     " " + std::to_string(one.whole_width));
        std::vector<uint8_t> file = random_bytes(3000, 50);
        const size_t picture_at = file.size();
        std::vector<uint8_t> picture = gray_picture(width, rows);
        if (!one.rest_is_picture) {
            const std::vector<uint8_t> noise = random_bytes(size_t{width} * 30, 51);
            std::copy(noise.begin(), noise.end(), picture.begin() + size_t{width} * 30);
        }
        file.insert(file.end(), picture.begin(), picture.end());
        const std::vector<uint8_t> tail = random_bytes(3000, 52);
        file.insert(file.end(), tail.begin(), tail.end());

        const uint32_t whole_rows = rows * width / one.whole_width;
        const ScanRegion whole{picture_at, 7, picture.size(), 4, one.whole_width, whole_rows, 0.7};
        const ScanRegion piece{
            picture_at + size_t{width} * 5, 7, size_t{width} * 20, 4, width, 20, one.piece_score};
        const std::vector<ScanRegion> ranked =
            with_wholes_ranked(file.data(), file.size(), {whole, piece}, 16, 0.4);
        ASSERT_EQ(ranked.size(), 2U);
        EXPECT_EQ(ranked[0].score > one.piece_score, one.raised);
        EXPECT_EQ(ranked[1].score, one.piece_score);
        EXPECT_EQ(ranked[0].length, whole.length);
    }
}

TEST(ViewerKeys, PressesFromTheStartUpView) {
    struct Case {
        uint16_t format;
        uint8_t bit;
        uint32_t p_presses;
        uint32_t right_presses;
    };
    const Case cases[] = {
        {5, 7, 0, 0}, {6, 7, 1, 0}, {8, 7, 3, 0}, {0, 7, 4, 0},
        {4, 7, 8, 0}, {0, 3, 4, 4}, {1, 1, 5, 3}, {2, 3, 6, 1},
    };
    for (const Case &c : cases) {
        const ScanRegion region{0x1000, c.bit, 100, c.format, 10, 10, 0.5};
        const ViewerKeys keys = viewer_keys(region);
        EXPECT_EQ(keys.p_presses, c.p_presses) << "format " << c.format;
        EXPECT_EQ(keys.right_presses, c.right_presses) << "format " << c.format;
    }
}

TEST(ExportNames, OffsetFormatWidthAndBit) {
    EXPECT_EQ(region_file_name({0x1F400, 7, 100, 6, 256, 10, 0.5}), "0001f400-rgb565-w256.png");
    EXPECT_EQ(region_file_name({16, 3, 100, 0, 64, 10, 0.5}), "00000010-gray1-w64-b3.png");
    EXPECT_EQ(region_file_name({16, 3, 100, 4, 64, 10, 0.5}), "00000010-gray8-w64.png");
}

// A file of data without rows around two pictures, one gray and one 16-bit.
std::vector<uint8_t> two_picture_file(size_t &gray_at, size_t &words_at) {
    std::vector<uint8_t> file = random_bytes(20000, 4);
    gray_at = file.size();
    const std::vector<uint8_t> gray = gray_picture(200, 80);
    file.insert(file.end(), gray.begin(), gray.end());
    const std::vector<uint8_t> middle = random_bytes(9000, 5);
    file.insert(file.end(), middle.begin(), middle.end());
    file.insert(file.end(), 5000, 0);
    words_at = file.size() + 1;
    file.push_back(0x33);
    const std::vector<uint8_t> words = as_1555(gray_picture(150, 60));
    file.insert(file.end(), words.begin(), words.end());
    const std::vector<uint8_t> tail = random_bytes(30000, 6);
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

TEST(Scanner, FindsEachPictureWithItsFormatAndWidth) {
    size_t gray_at = 0;
    size_t words_at = 0;
    const std::vector<uint8_t> file = two_picture_file(gray_at, words_at);
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 2U);
    EXPECT_EQ(regions[0].format, 4);
    EXPECT_EQ(regions[0].width, 200U);
    EXPECT_LE(distance(regions[0].offset, gray_at), 200);
    EXPECT_EQ(regions[1].format, 5);
    EXPECT_EQ(regions[1].width, 150U);
    EXPECT_LE(distance(regions[1].offset, words_at), 300);
}

// A small XRGB 1555 picture between random bytes: its region takes in a row or two of the
// bytes around it, whose top bit is set one word in two, yet the picture's words leave it
// clear, so that it reads as XRGB 1555, not RGB 565.
TEST(Scanner, TheUnusedTopBitOfASmallPictureAmongRandomBytes) {
    std::vector<uint8_t> file = random_bytes(3000, 1);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> words = as_1555(gray_picture(48, 40));
    file.insert(file.end(), words.begin(), words.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 2);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 5);
    EXPECT_EQ(regions[0].width, 48U);
    EXPECT_LE(distance(regions[0].offset, picture_at), 3 * 96);
}

// A table of 24-byte records (a rising offset, a small type, another rising offset, each in
// 64 bits) lines up at 192 bits, and read as 1-bit pixels its rows match one row on; but its
// bytes change their bits three times a byte or more, as no 1-bit picture's do.
TEST(Scanner, NoOneBitPictureInATableOfRecords) {
    std::vector<uint8_t> file = random_bytes(4000, 3);
    for (uint64_t i = 0; i < 300; ++i) {
        for (const uint64_t field : {0x23D78 + 8 * i, 8 + i % 3, 0x1BC39 + 16 * i}) {
            for (unsigned k = 0; k < 8; ++k) {
                file.push_back(static_cast<uint8_t>(field >> (8 * k)));
            }
        }
    }
    const std::vector<uint8_t> tail = random_bytes(4000, 4);
    file.insert(file.end(), tail.begin(), tail.end());
    for (const ScanRegion &region : scan_on_one_thread(file)) {
        EXPECT_NE(region.format, 0)
            << "a 1-bit region at " << region.offset << ", width " << region.width;
    }
}

TEST(BitRuns, ChangesPerMixedByte) {
    const uint8_t edges[] = {0x00, 0x0F, 0xFF, 0xF0, 0x3F, 0xFF}; // one change in each mixed byte
    EXPECT_DOUBLE_EQ(bit_changes_per_mixed_byte(edges, sizeof edges), 1.0);
    const uint8_t busy[] = {0x55, 0xAA, 0x00}; // seven changes in each
    EXPECT_DOUBLE_EQ(bit_changes_per_mixed_byte(busy, sizeof busy), 7.0);
    const uint8_t plain[] = {0x00, 0xFF};
    EXPECT_DOUBLE_EQ(bit_changes_per_mixed_byte(plain, sizeof plain), 0.0);
    EXPECT_TRUE(may_be_one_bit_picture(edges, sizeof edges));
    EXPECT_FALSE(may_be_one_bit_picture(busy, sizeof busy));
}

// Thin lines change once or twice a mixed byte, within pairs of bits too; the darkest and
// lightest 4-bit pixels read as bits change between nibbles only, busier bytes more often.
TEST(BitRuns, ThinLines) {
    struct Case {
        uint8_t byte;
        bool thin;
    };
    const Case cases[] = {
        {0xEF, true},  // a line a pixel wide
        {0xE3, true},  // one three pixels wide
        {0x1F, true},  // an edge
        {0xF0, false}, // nibbles of 15 and 0: the change between them
        {0xCC, false}, // 2-bit pixels of 3 and 0: changes between pairs only
        {0xB5, false}, // busy
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << unsigned{one.byte});
        std::vector<uint8_t> bytes(400, 0xFF);
        for (size_t at = 0; at < bytes.size(); at += 5) {
            bytes[at] = one.byte;
        }
        EXPECT_EQ(in_thin_lines(bytes.data(), bytes.size()), one.thin);
    }
    const std::vector<uint8_t> few(40, 0xEF); // too few bytes to tell
    EXPECT_FALSE(in_thin_lines(few.data(), few.size()));
}

// The picture in 24 bits: red the gray level, green its inverse, blue half of it.
std::vector<uint8_t> as_rgb24(const std::vector<uint8_t> &gray) {
    std::vector<uint8_t> bytes;
    for (const uint8_t level : gray) {
        bytes.insert(bytes.end(), {level, static_cast<uint8_t>(255 - level),
                                   static_cast<uint8_t>(level / 2 + 60)});
    }
    return bytes;
}

// A 24-bit picture, a run of zeros and a 4-bit icon of 24 pixels, rows of 12 bytes, in one
// stretch: the icon's reading, looked at beside the picture found first, stays out of the
// picture's bytes (read as 8-bit gray at 12 bytes a row, they match four pixels on), so that
// both are found.
TEST(Scanner, AnIconBesideAPictureFoundFirst) {
    std::vector<uint8_t> file = random_bytes(5000, 8);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> picture = as_rgb24(gray_picture(400, 60));
    file.insert(file.end(), picture.begin(), picture.end());
    file.insert(file.end(), 4000, 0);
    const size_t icon_at = file.size();
    const std::vector<uint8_t> icon = as_gray4(gray_picture(24, 32));
    file.insert(file.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> tail = random_bytes(5000, 9);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 2U);
    EXPECT_EQ(regions[0].format, 7);
    EXPECT_EQ(regions[0].width, 400U);
    EXPECT_LE(distance(regions[0].offset, picture_at), 1200);
    EXPECT_EQ(regions[1].width, 24U);
    EXPECT_LE(distance(regions[1].offset, icon_at), 12);
    EXPECT_LE(distance(regions[1].offset + regions[1].length, icon_at + icon.size()), 12);
}

// A picture in 8-bit gray beyond a band of zeros after a larger picture, so near that the
// first pass makes one stretch of both, less than 4 KiB of it left beside the larger one's
// region: it is looked at all the same, for an icon only (a wider reading there is most
// often the edge of a picture or the data beside it).
TEST(Scanner, AnIconJustAfterAPictureInOneStretch) {
    struct Case {
        uint32_t width, height;
        bool found;
    };
    for (const Case one : {Case{32, 32, true}, Case{24, 40, true}, Case{64, 24, false}}) {
        SCOPED_TRACE(testing::Message() << one.width << " x " << one.height);
        std::vector<uint8_t> file = random_bytes(5000, 8);
        const size_t picture_at = file.size();
        const std::vector<uint8_t> picture = as_rgb24(gray_picture(400, 60));
        file.insert(file.end(), picture.begin(), picture.end());
        file.insert(file.end(), 2000, 0);
        const size_t icon_at = file.size();
        const std::vector<uint8_t> icon = gray_picture(one.width, one.height);
        file.insert(file.end(), icon.begin(), icon.end());
        const std::vector<uint8_t> tail = random_bytes(5000, 9);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), one.found ? 2U : 1U);
        EXPECT_EQ(regions[0].format, 7);
        EXPECT_LE(distance(regions[0].offset, picture_at), 1200);
        if (one.found) {
            EXPECT_EQ(regions[1].format, 4);
            EXPECT_EQ(regions[1].width, one.width);
            EXPECT_LE(distance(regions[1].offset, icon_at), one.width);
            EXPECT_LE(distance(regions[1].offset + regions[1].length, icon_at + icon.size()),
                      one.width);
        }
    }
}

// A widget drawn on a plain light gray in 24 bits, 104 x 33, mostly its background: two
// arrows pointing right and two pointing down, dark with a mid-gray edge.
std::vector<uint8_t> expander_picture() {
    const uint32_t width = 104;
    const uint32_t height = 33;
    std::vector<uint8_t> pixels(size_t{width} * height * 3);
    const auto paint = [&](uint32_t x, uint32_t y, uint8_t level) {
        uint8_t *pixel = &pixels[(size_t{y} * width + x) * 3];
        pixel[0] = pixel[1] = pixel[2] = level;
    };
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 220;
        pixels[i + 1] = 218;
        pixels[i + 2] = 213;
    }
    for (const uint32_t left : {11U, 35U}) {
        for (uint32_t y = 10; y < 22; ++y) {
            const auto reach = static_cast<uint32_t>(6 - std::abs(static_cast<double>(y) - 15.5));
            for (uint32_t x = left; x < left + reach; ++x) {
                paint(x, y, x + 1 < left + reach ? 40 : 150);
            }
        }
    }
    for (const uint32_t left : {56U, 80U}) {
        for (uint32_t y = 13; y < 19; ++y) {
            const uint32_t first = left + (y - 13);
            const uint32_t last = first + 12 - 2 * (y - 13);
            for (uint32_t x = first; x < last; ++x) {
                paint(x, y, x > first && x + 1 < last ? 40 : 150);
            }
        }
    }
    return pixels;
}

// Read as 8-bit gray at a width of 72, a picture that is mostly its plain background of three
// unequal channels matches one row on about as well as at its own, and its few edges are
// alike as often as not: but its pixels read so are less like their left neighbours than two
// drawn apart, as no picture's are, and the reading is left out.
TEST(Scanner, APlainPictureInItsOwnPixels) {
    std::vector<uint8_t> file = random_bytes(3000, 13);
    file.insert(file.end(), 1000, 0);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> picture = expander_picture();
    file.insert(file.end(), picture.begin(), picture.end());
    file.insert(file.end(), 1000, 0);
    const std::vector<uint8_t> tail = random_bytes(3000, 14);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 7);
    EXPECT_EQ(regions[0].width, 104U);
    EXPECT_LE(distance(regions[0].offset, picture_at), 312);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, picture_at + picture.size()), 312);
}

// Stripes of 8-bit gray running down and across, width pixels a row.
std::vector<uint8_t> stripes(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double level = 128 + 100 * std::sin(y / 6.0 + x / 5.0);
            pixels.push_back(static_cast<uint8_t>(std::clamp(level, 0.0, 255.0)));
        }
    }
    return pixels;
}

// A 24-bit picture, a few random bytes and a gray picture after them: the first one's region
// runs on a row into the second's, whose score is higher; it loses that row, not itself.
TEST(Scanner, APictureRunningARowIntoABetterOneKeepsItsOwnRows) {
    std::vector<uint8_t> file = random_bytes(3000, 42);
    const size_t first_at = file.size();
    const std::vector<uint8_t> first = as_rgb24(gray_picture(100, 40));
    file.insert(file.end(), first.begin(), first.end());
    const std::vector<uint8_t> between = random_bytes(200, 43);
    file.insert(file.end(), between.begin(), between.end());
    const size_t second_at = file.size();
    const std::vector<uint8_t> second = stripes(16, 60);
    file.insert(file.end(), second.begin(), second.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 44);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 2U);
    EXPECT_EQ(regions[0].format, 7);
    EXPECT_EQ(regions[0].width, 100U);
    EXPECT_LE(distance(regions[0].offset, first_at), 300);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, first_at + first.size()), 300);
    EXPECT_LE(regions[0].offset + regions[0].length, regions[1].offset);
    EXPECT_EQ(regions[1].width, 16U);
    EXPECT_LE(distance(regions[1].offset, second_at), 16);
}

// The rows a region loses to a better one it overlaps: a part row or two at either end, none
// when that would be more, or leave too few rows, or move the first pixel of rows that are
// not whole bytes.
TEST(Overlaps, CutsOffAFewRowsAtEitherEnd) {
    const std::map<uint64_t, ScanRegion> kept{{1000, {1000, 7, 500, 4, 100, 5, 0.9}},
                                              {3050, {3050, 7, 500, 4, 100, 5, 0.9}}};
    struct Case {
        ScanRegion region;
        bool cut;
        uint64_t offset, length;
    };
    const Case cases[] = {
        {{1550, 7, 1600, 4, 100, 16, 0.5}, true, 1550, 1500},   // a part row into the next
        {{1450, 7, 1600, 4, 100, 16, 0.5}, true, 1550, 1500},   // and a part row from the last
        {{1300, 7, 2000, 4, 100, 20, 0.5}, false, 1300, 2000},  // three rows
        {{1550, 7, 1700, 4, 100, 17, 0.5}, true, 1550, 1500},   // two whole rows
        {{1550, 7, 1600, 4, 50, 32, 0.5}, true, 1550, 1500},    // rows of 50 bytes
        {{1450, 3, 1600, 0, 100, 128, 0.5}, false, 1450, 1600}, // rows of 12.5 bytes
        {{2150, 7, 1000, 4, 100, 10, 0.5}, false, 2150, 1000},  // too few rows
    };
    for (const Case &one : cases) {
        ScanRegion region = one.region;
        SCOPED_TRACE(testing::Message() << "region at " << region.offset << " +" << region.length);
        EXPECT_FALSE(clear_of(kept, region));
        EXPECT_EQ(cut_clear_of(kept, 10, region), one.cut);
        EXPECT_EQ(region.offset, one.offset);
        EXPECT_EQ(region.length, one.length);
        if (one.cut) {
            EXPECT_TRUE(clear_of(kept, region));
        }
    }
    EXPECT_TRUE(clear_of(kept, {1500, 7, 1550, 4, 100, 15, 0.5}));
}

// A 24-bit picture of 64 by 40 pixels and after it a 32-bit one of 48 by 40: a region of the
// second's reading that has grown ten of its rows back into the first's (a plain area matches
// one row on at nearly any width) gives those bytes back to the first, whose reading codes
// them in fewer bits, and both stand, each on its own edge; but a region that would lose rows
// of its own to the kept one is not split.
TEST(Overlaps, ARegionGrownIntoAnotherReadingGivesItsRowsBack) {
    std::vector<uint8_t> bytes = as_rgb24(gray_picture(64, 40));
    for (const uint8_t level : gray_picture(48, 40)) {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(level / 2 + 30), level,
                                   static_cast<uint8_t>(255 - level), 0});
    }
    const ScanRegion first{0, 7, 7680, 7, 64, 40, 0.6};
    const ScanRegion second{7680, 7, 7680, 8, 48, 40, 0.9};
    const ScanRegion grown_back{5760, 7, 9600, 8, 48, 50, 0.9};
    std::map<uint64_t, ScanRegion> kept{{grown_back.offset, grown_back}};
    ScanRegion region = first;
    EXPECT_FALSE(cut_clear_of(kept, 16, region));
    ASSERT_TRUE(split_with(kept, bytes.data(), bytes.size(), 16, region));
    EXPECT_EQ(region.offset, first.offset);
    EXPECT_EQ(region.length, first.length);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept.begin()->second.offset, second.offset);
    EXPECT_EQ(kept.begin()->second.length, second.length);
    EXPECT_EQ(kept.begin()->second.rows, second.rows);

    const ScanRegion first_grown_on{0, 7, 9600, 7, 64, 50, 0.9};
    std::map<uint64_t, ScanRegion> kept_first{{0, first_grown_on}};
    ScanRegion later = grown_back;
    EXPECT_FALSE(split_with(kept_first, bytes.data(), bytes.size(), 16, later));
    EXPECT_EQ(later.offset, grown_back.offset);
    EXPECT_EQ(kept_first.begin()->second.length, first_grown_on.length);
}

// The order in which overlapping regions claim their bytes: a whole picture in rows of 100
// bytes goes before a piece of it that reads a little better, at its width or another (a tile
// of it), but not when it is only a few rows more, or clearly worse, or of another format, or
// when its other rows read as another picture; then the piece goes first even when it reads a
// little worse.
TEST(Overlaps, AWholePictureClaimsBeforeAPieceOfIt) {
    const ScanRegion piece{3000, 7, 3000, 4, 100, 30, 0.80};
    struct Case {
        const char *what;
        std::vector<ScanRegion> others;
        bool whole_first;
    };
    const ScanRegion whole{1000, 7, 6000, 4, 100, 60, 0.79};
    const Case cases[] = {
        {"the whole, 30 rows more", {whole}, true},
        {"10 rows more", {{2000, 7, 4000, 4, 100, 40, 0.79}}, false},
        {"clearly worse", {{1000, 7, 6000, 4, 100, 60, 0.76}}, false},
        {"another width", {{1000, 7, 6000, 4, 50, 120, 0.79}}, true},
        {"another format", {{1000, 7, 6000, 5, 50, 60, 0.79}}, false},
        {"another width, a little worse", {{1000, 7, 6000, 4, 50, 120, 0.775}}, true},
        {"another picture in its rows", {whole, {6200, 7, 800, 2, 400, 4, 0.5}}, false},
        {"another picture across its edge", {whole, {6800, 7, 800, 2, 400, 4, 0.5}}, true},
        {"better, and another picture in its rows",
         {{1000, 7, 6000, 4, 100, 60, 0.81}, {6200, 7, 800, 2, 400, 4, 0.5}},
         false},
        {"better by more, and another picture in its rows",
         {{1000, 7, 6000, 4, 100, 60, 0.84}, {6200, 7, 800, 2, 400, 4, 0.5}},
         true},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.what);
        std::vector<ScanRegion> regions = one.others;
        regions.push_back(piece);
        const std::vector<ScanRegion> ordered = in_claim_order(regions, 16);
        ASSERT_EQ(ordered.size(), regions.size());
        EXPECT_EQ(ordered[0].offset == piece.offset && ordered[0].length == piece.length,
                  !one.whole_first);
    }
}

// A region of a few more rows than a piece of it at the same start, of the same reading, that
// scores just as well claims first whichever comes first: the added rows read as well as the
// piece's own, as a picture's last rows do, where rows of other data would lower the score.
TEST(Overlaps, AFewMoreRowsAtAnEqualScoreClaimFirst) {
    const ScanRegion piece{3000, 7, 3000, 4, 100, 30, 0.80};
    struct Case {
        const char *what;
        ScanRegion longer;
        bool longer_first;
    };
    const Case cases[] = {
        {"3 rows more, an equal score", {3000, 7, 3300, 4, 100, 33, 0.80}, true},
        {"a row before it and 2 after", {2900, 7, 3300, 4, 100, 33, 0.80}, true},
        {"3 rows more, a little worse", {3000, 7, 3300, 4, 100, 33, 0.799}, false},
        {"another width", {3000, 7, 3300, 4, 50, 66, 0.80}, false},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.what);
        const std::vector<ScanRegion> ordered = in_claim_order({piece, one.longer}, 16);
        ASSERT_EQ(ordered.size(), 2U);
        EXPECT_EQ(ordered[0].length == one.longer.length, one.longer_first);
    }
}

// The same rows read in two sizes of pixel by two stretches: 2-bit pixels 400 a row (100
// bytes) and 8-bit ones 100 a row, or 400 (four rows of the 2-bit ones). A near tie goes to the
// smaller pixels; a clear lead, rows that are not whole rows of the smaller pixels, other
// bytes, or pixels of a byte and more do not.
TEST(Overlaps, ATieOfTheSameRowsGoesToTheSmallerPixels) {
    const ScanRegion small{1000, 7, 6000, 1, 400, 60, 0.458};
    struct Case {
        const char *what;
        ScanRegion small, large;
        bool small_first;
    };
    const Case cases[] = {
        {"a tie", small, {1000, 7, 6000, 4, 100, 60, 0.459}, true},
        {"a few bytes off", small, {996, 7, 6010, 4, 100, 60, 0.459}, true},
        {"4-bit pixels", small, {1000, 7, 6000, 2, 200, 60, 0.466}, true},
        {"a clear lead", small, {1000, 7, 6000, 4, 100, 60, 0.50}, false},
        {"a little more", small, {1000, 7, 6000, 4, 100, 60, 0.48}, true},
        {"rows of four of its rows", small, {1000, 7, 6000, 4, 400, 15, 0.48}, true},
        {"rows of two and a half", small, {1000, 7, 6000, 4, 250, 24, 0.459}, false},
        {"twice the bytes", small, {1000, 7, 12000, 4, 100, 120, 0.459}, false},
        {"8-bit against 16-bit",
         {1000, 7, 6000, 4, 100, 60, 0.458},
         {1000, 7, 6000, 5, 50, 60, 0.459},
         false},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.what);
        const std::vector<ScanRegion> ordered = in_claim_order({one.large, one.small}, 16);
        ASSERT_EQ(ordered.size(), 2U);
        EXPECT_EQ(ordered[0].format == one.small.format, one.small_first);
    }
}

// A gray screenshot in 24 bits, 200 x 60: a soft background and lines of words in dark dots.
std::vector<uint8_t> gray_screenshot(unsigned seed) {
    const uint32_t width = 200;
    const uint32_t height = 60;
    std::vector<uint8_t> levels(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            levels[size_t{y} * width + x] =
                static_cast<uint8_t>(200 + 30 * std::sin(y / 17.0) + 10 * std::cos(x / 23.0));
        }
    }
    std::mt19937 generator(seed);
    const auto draw = [&](uint32_t low, uint32_t high) {
        return low + static_cast<uint32_t>(generator() % (high - low + 1));
    };
    for (uint32_t line = 4; line + 8 < height; line += 11) {
        for (uint32_t x = 6; x + 20 < width;) {
            const uint32_t word = draw(4, 14);
            for (uint32_t y = line; y < line + 6; ++y) {
                for (uint32_t dot = x; dot < x + word; ++dot) {
                    if (generator() % 10 < 7) {
                        levels[size_t{y} * width + dot] = static_cast<uint8_t>(draw(30, 90));
                    }
                }
            }
            x += word + draw(3, 8);
        }
    }
    std::vector<uint8_t> bytes;
    for (const uint8_t level : levels) {
        bytes.insert(bytes.end(), {level, level, level});
    }
    return bytes;
}

// Its rows match one row on only a little better than a byte off (the next channel of the
// pixel below, as alike as its own in a gray picture), so the reading is weak; measured
// against the lags whole pixels off, its rows stand.
TEST(Scanner, AGrayScreenshotInTrueColour) {
    std::vector<uint8_t> file = random_bytes(4000, 18);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> picture = gray_screenshot(1);
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> tail = random_bytes(4000, 19);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 7);
    EXPECT_EQ(regions[0].width, 200U);
    EXPECT_LE(distance(regions[0].offset, picture_at), 600);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, picture_at + picture.size()), 600);
}

// A screenshot in 24 bits, 200 x 60: a light gray ground, paler towards the foot, and lines
// of words in dark dots of a faint blue, each channel a few levels above the one before.
std::vector<uint8_t> tinted_screenshot(unsigned seed) {
    const uint32_t width = 200;
    const uint32_t height = 60;
    std::vector<uint8_t> bytes;
    std::mt19937 generator(seed);
    const auto draw = [&](uint32_t low, uint32_t high) {
        return low + static_cast<uint32_t>(generator() % (high - low + 1));
    };
    std::vector<int> levels(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            levels[size_t{y} * width + x] = static_cast<int>(200 + 30 * std::sin(y / 17.0));
        }
    }
    std::vector<bool> ink(levels.size(), false);
    for (uint32_t line = 4; line + 8 < height; line += 11) {
        for (uint32_t x = 6; x + 20 < width;) {
            const uint32_t word = draw(4, 14);
            for (uint32_t y = line; y < line + 6; ++y) {
                for (uint32_t dot = x; dot < x + word; ++dot) {
                    if (generator() % 10 < 7) {
                        levels[size_t{y} * width + dot] = static_cast<int>(draw(30, 90));
                        ink[size_t{y} * width + dot] = true;
                    }
                }
            }
            x += word + draw(3, 8);
        }
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        const int tint = ink[i] ? 3 : 0;
        for (int channel = 0; channel < 3; ++channel) {
            bytes.push_back(static_cast<uint8_t>(levels[i] + channel * tint));
        }
    }
    return bytes;
}

// Its changing pixels are nearly all faintly blue, not gray, yet their channels are as alike
// as a gray picture's, and its rows match one row on barely better than a byte off: measured
// against the lags whole pixels off, its rows stand too.
TEST(Scanner, AFaintlyTintedScreenshotInTrueColour) {
    std::vector<uint8_t> file = random_bytes(4000, 18);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> picture = tinted_screenshot(1);
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> tail = random_bytes(4000, 19);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 7);
    EXPECT_EQ(regions[0].width, 200U);
    EXPECT_LE(distance(regions[0].offset, picture_at), 600);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, picture_at + picture.size()), 600);
}

// A screenshot's plain areas repeat its pixels; a table of rising bytes read three or four at
// a time never does, nor does a photo's noise often; a format narrower than a byte has no
// whole pixels to compare.
TEST(PlainPixels, ShareOfPixelsLikeTheOneBefore) {
    const std::vector<uint8_t> screenshot = tinted_screenshot(1);
    std::vector<uint8_t> rising;
    unsigned value = 0;
    for (size_t k = 0; k < 6000; ++k) {
        value += 1 + k % 3;
        rising.push_back(static_cast<uint8_t>(value));
    }
    const std::vector<uint8_t> noise = random_bytes(6000, 5);
    struct Case {
        const std::vector<uint8_t> *bytes;
        uint16_t format;
        double least, most;
    };
    const Case cases[] = {
        {&screenshot, 7, 0.6, 1.0}, {&rising, 7, 0.0, 0.0},     {&rising, 8, 0.0, 0.0},
        {&noise, 8, 0.0, 0.01},     {&screenshot, 0, 0.0, 0.0},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(testing::Message()
                     << "format " << one.format << ", " << one.bytes->size() << " bytes");
        const ScanRegion region{0, 7, one.bytes->size(), one.format, 100, 16, 0.5};
        const double share = plain_pixel_share(one.bytes->data(), one.bytes->size(), region);
        EXPECT_GE(share, one.least);
        EXPECT_LE(share, one.most);
    }
}

// A gray picture of boxes of diagonal gradients that fall about four levels every three
// pixels (slope levels a pixel): read as true colour, three pixels at a time, it repeats in
// threes and codes in fewer bits than in its own pixels.
std::vector<uint8_t> gray_gradient_boxes(double slope = 1.3) {
    const uint32_t width = 159;
    const uint32_t height = 158;
    std::vector<uint8_t> pixels(size_t{width} * height, 255);
    const uint32_t spans[3][2] = {{15, 30}, {44, 114}, {129, 144}};
    int box = 0;
    for (const auto &rows : spans) {
        for (const auto &columns : spans) {
            for (uint32_t y = rows[0]; y < rows[1]; ++y) {
                for (uint32_t x = columns[0]; x < columns[1]; ++x) {
                    const double level = 225 - 15 * box - slope * (x - columns[0] + y - rows[0]);
                    pixels[size_t{y} * width + x] = static_cast<uint8_t>(std::lround(level));
                }
            }
            ++box;
        }
    }
    return pixels;
}

// Neighbouring gray pixels read as true colour have nearly equal channels, seldom exactly
// equal; a gray picture stored in true colour has them equal, a colour one unequal.
TEST(GrayNeighbours, NearlyButNotExactlyGray) {
    const std::vector<uint8_t> gradient = gray_gradient_boxes();
    const std::vector<uint8_t> screenshot = gray_screenshot(1);
    const std::vector<uint8_t> colour = as_rgb24(gray_picture(200, 40));
    struct Case {
        const std::vector<uint8_t> *bytes;
        uint16_t format;
        bool gray_neighbours;
    };
    const Case cases[] = {
        {&gradient, 7, true},    // gray levels three at a time
        {&gradient, 8, true},    // four at a time
        {&gradient, 4, false},   // in its own pixels
        {&screenshot, 7, false}, // gray stored in true colour
        {&colour, 7, false},
    };
    for (const Case &one : cases) {
        const uint32_t pixel_bytes = format_bits(one.format) / 8;
        const ScanRegion region{
            0, 7, one.bytes->size(), one.format, static_cast<uint32_t>(100 / pixel_bytes), 16, 0.5};
        SCOPED_TRACE(testing::Message()
                     << "format " << one.format << ", " << one.bytes->size() << " bytes");
        EXPECT_EQ(holds_gray_neighbours(one.bytes->data(), one.bytes->size(), region),
                  one.gray_neighbours);
    }
}

// Such a picture is found in its own pixels, whether its true-colour reading codes it in
// fewer bits (slope 1.32) or only shows nearly gray pixels (1.3).
TEST(Scanner, AGrayGradientInItsOwnPixels) {
    for (const double slope : {1.3, 1.32}) {
        SCOPED_TRACE(testing::Message() << "slope " << slope);
        std::vector<uint8_t> file = random_bytes(4000, 18);
        const size_t picture_at = file.size();
        const std::vector<uint8_t> picture = gray_gradient_boxes(slope);
        file.insert(file.end(), picture.begin(), picture.end());
        const std::vector<uint8_t> tail = random_bytes(4000, 19);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), 1U);
        EXPECT_EQ(regions[0].format, 4);
        EXPECT_EQ(regions[0].width, 159U);
        EXPECT_LE(distance(regions[0].offset, picture_at), 159);
        EXPECT_LE(distance(regions[0].offset + regions[0].length, picture_at + picture.size()),
                  159);
    }
}

// A 48-pixel icon in 24 bits: a gray ring on white and thin wedges of a few flat colours, the
// edges softened. Mostly white and gray, it codes about as well read as 8-bit gray at three
// times its width.
std::vector<uint8_t> wedge_icon_rgb24() {
    struct Wedge {
        double angle, span, radius;
        uint8_t colour[3];
    };
    const Wedge wedges[] = {{30, 14, 20, {255, 100, 0}}, {150, 16, 14, {255, 196, 0}},
                            {80, 8, 18, {150, 220, 50}}, {250, 10, 20, {255, 100, 0}},
                            {200, 8, 10, {30, 60, 150}}, {320, 10, 16, {150, 220, 50}}};
    const int size = 48;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x - 23.5, y - 23.5);
            const double angle =
                std::fmod(std::atan2(y - 23.5, x - 23.5) * 180 / std::numbers::pi + 360, 360);
            const double ring = std::clamp(2 - std::abs(r - 22), 0.0, 1.0);
            double pixel[3];
            for (double &channel : pixel) {
                channel = 255 * (1 - ring) + 116 * ring;
            }
            for (const Wedge &wedge : wedges) {
                const double off = std::abs(angle - wedge.angle);
                const double within =
                    std::clamp(wedge.span / 2 - std::min(off, 360 - off), 0.0, 1.0) *
                    std::clamp(wedge.radius - r, 0.0, 1.0);
                for (int c = 0; c < 3; ++c) {
                    pixel[c] = pixel[c] * (1 - within) + wedge.colour[c] * within;
                }
            }
            for (const double channel : pixel) {
                bytes.push_back(static_cast<uint8_t>(std::lround(channel)));
            }
        }
    }
    return bytes;
}

// Its bytes match those three on better than those two or four on, as the channels of 24-bit
// pixels do: the 24-bit reading pays no more toll for its pixel size than the gray one.
TEST(Scanner, AMostlyGrayIconInItsTrueColour) {
    std::vector<uint8_t> file = random_bytes(3000, 5);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> icon = wedge_icon_rgb24();
    file.insert(file.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 6);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 7);
    EXPECT_EQ(regions[0].width, 48U);
    EXPECT_LE(distance(regions[0].offset, picture_at), 144);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, picture_at + icon.size()), 144);
}

// The score a region needs: small ones more, unless their pixels are of 4 bits or more and
// their rows of 16 pixels or more, as an icon's are; less for one shaped as an icon, 16 to 48
// pixels wide and 64 rows at most, in pixels of a byte or more.
TEST(SmallPictures, LeastScoreBySizeFormatAndWidth) {
    struct Case {
        uint16_t format;
        uint32_t width;
        uint64_t rows;
        uint64_t length;
        double least;
    };
    const Case cases[] = {
        {4, 24, 24, 576, 0.35},   // a 24-pixel icon in 8-bit gray
        {6, 16, 16, 512, 0.35},   // 16 pixels in RGB 565
        {8, 48, 64, 12288, 0.35}, // the largest icon in 32 bits
        {7, 22, 22, 1452, 0.35},  // 22 pixels in 24 bits
        {2, 32, 32, 512, 0.4},    // 32 pixels in 4-bit gray
        {8, 16, 47, 3000, 0.35},  // 16 pixels in 32 bits
        {8, 16, 200, 12800, 0.4}, // too many rows for an icon
        {4, 64, 24, 1536, 0.4},   // too wide for one
        {1, 64, 32, 512, 0.7},    // 2-bit pixels: rows of a few bytes
        {0, 256, 93, 3000, 0.5},  // 1-bit pixels
        {4, 12, 50, 600, 0.7},    // rows of a few pixels
        {7, 8, 83, 2000, 0.7},    // the same in 24 bits, under 2 KiB
        {7, 8, 125, 3000, 0.5},   // under 4 KiB
        {0, 256, 256, 8192, 0.4}, // large regions need the least
        {4, 10, 10000, 100000, 0.4},
    };
    for (const Case &one : cases) {
        const ScanRegion region{0, 7, one.length, one.format, one.width, one.rows, 0.5};
        SCOPED_TRACE(testing::Message() << "format " << one.format << ", width " << one.width
                                        << ", " << one.rows << " rows");
        EXPECT_DOUBLE_EQ(least_score(region, 0.4), one.least);
        EXPECT_DOUBLE_EQ(least_reading_score(one.format, one.width, one.rows, 0.4),
                         one.least == 0.35 ? 0.35 : 0.4);
    }
}

// A 24-pixel icon on white: a shaded disc with a darker band every third row, two eyes and a
// mouth. Its rows match one row on at 0.37 only, as a busy icon's do.
std::vector<uint8_t> banded_face_icon() {
    const uint32_t size = 24;
    std::vector<uint8_t> pixels(size_t{size} * size, 255);
    const auto at = [&](uint32_t x, uint32_t y) -> uint8_t & { return pixels[y * size + x]; };
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const double r = std::hypot(x - 11.5, y - 12.5);
            if (r < 10) {
                const int band = y % 3 == 0 ? 120 : 0;
                at(x, y) = static_cast<uint8_t>(200 - static_cast<int>(6 * r) - band +
                                                static_cast<int>((x * 37 + y * 101) % 7));
            } else if (r < 11.2) {
                at(x, y) = 120;
            }
        }
    }
    for (const uint32_t eye : {8U, 15U}) {
        for (uint32_t y = 9; y < 12; ++y) {
            for (uint32_t x = eye - 1; x < eye + 2; ++x) {
                at(x, y) = 40;
            }
        }
    }
    for (uint32_t x = 7; x < 17; ++x) {
        at(x, x == 7 || x == 16 ? 15 : 16) = 50;
    }
    return pixels;
}

// Between random bytes, the icon is found though its rows match one row on barely better
// than 0.35, with its white margins.
TEST(Scanner, ABusyIconInWholeBytes) {
    std::vector<uint8_t> file = random_bytes(3000, 21);
    const size_t icon_at = file.size();
    const std::vector<uint8_t> icon = banded_face_icon();
    file.insert(file.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 22);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 4);
    EXPECT_EQ(regions[0].width, 24U);
    EXPECT_LT(regions[0].score, 0.4);
    EXPECT_LE(distance(regions[0].offset, icon_at), 24);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, icon_at + icon.size()), 24);
}

// An icon on white whose region the refinement started a few pixels off its rows, or a few
// rows into it: its margins show where its rows begin, and its rows beside the region that
// begin and end with white are its own too.
TEST(IconMargins, RowsBeginAndEndWithTheBackground) {
    struct Case {
        int shift_pixels;   // where the region begins, from the icon's first pixel
        uint64_t rows_late; // and how many of its rows later
        uint64_t rows;
    };
    const std::vector<uint8_t> icon = banded_face_icon();
    std::vector<uint8_t> file = random_bytes(2000, 31);
    const size_t icon_at = file.size();
    file.insert(file.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> tail = random_bytes(2000, 32);
    file.insert(file.end(), tail.begin(), tail.end());
    for (const Case one : {Case{-5, 0, 24}, Case{7, 2, 20}, Case{0, 3, 18}, Case{-11, 1, 23}}) {
        SCOPED_TRACE(testing::Message()
                     << one.shift_pixels << " pixels, " << one.rows_late << " rows late");
        const uint64_t offset =
            icon_at + one.rows_late * 24 + static_cast<uint64_t>(one.shift_pixels);
        const ScanRegion region{offset, 7, one.rows * 24, 4, 24, one.rows, 0.4};
        const ScanRegion margined = with_icon_margins(file.data(), file.size(), region);
        EXPECT_EQ(margined.offset, icon_at);
        EXPECT_EQ(margined.rows, 24U);
        EXPECT_EQ(margined.length, icon.size());
    }
}

// An icon cut short by the end of the bytes, its region begun a few pixels before it: the
// margins move it onto the icon's rows, none of them past the end.
TEST(IconMargins, NoRowsPastTheEnd) {
    const std::vector<uint8_t> icon = banded_face_icon();
    std::vector<uint8_t> file = random_bytes(2000, 33);
    const size_t icon_at = file.size();
    file.insert(file.end(), icon.begin(), icon.end() - 1);
    const uint64_t offset = icon_at - 5;
    const ScanRegion region{offset, 7, file.size() - offset, 4, 24, 24, 0.4};
    const ScanRegion margined = with_icon_margins(file.data(), file.size(), region);
    EXPECT_LE(margined.offset + margined.length, file.size());
    EXPECT_EQ(margined.offset, icon_at);
    EXPECT_EQ(margined.rows, 23U);
}

// A sprite on black whose fill is most of its pixels: its rows read half a row off begin and
// end inside the fill, but its top and foot are not of it, and the region stays as it is; so
// does a region in 4-bit pixels, or one too wide for an icon.
TEST(IconMargins, NoMarginsOfAFillOrOfOtherRegions) {
    const uint32_t size = 30;
    std::vector<uint8_t> sprite(size_t{size} * size, 0);
    for (uint32_t y = 2; y + 2 < size; ++y) {
        for (uint32_t x = 2; x + 2 < size; ++x) {
            const bool edge = x == 2 || y == 2 || x + 3 == size || y + 3 == size;
            sprite[y * size + x] = edge ? 40 : 200;
        }
    }
    std::vector<uint8_t> file = random_bytes(2000, 33);
    const size_t sprite_at = file.size();
    file.insert(file.end(), sprite.begin(), sprite.end());
    const std::vector<uint8_t> tail = random_bytes(2000, 34);
    file.insert(file.end(), tail.begin(), tail.end());
    const ScanRegion regions[] = {
        {sprite_at + 15, 7, sprite.size(), 4, size, size, 0.8},
        {sprite_at + 3, 7, sprite.size() / 2, 2, 2 * size, size, 0.8},
        {sprite_at + 3, 7, sprite.size(), 4, 3 * size, size / 3, 0.8},
    };
    for (const ScanRegion &region : regions) {
        SCOPED_TRACE(testing::Message()
                     << "format " << region.format << ", width " << region.width);
        const ScanRegion margined = with_icon_margins(file.data(), file.size(), region);
        EXPECT_EQ(margined.offset, region.offset);
        EXPECT_EQ(margined.length, region.length);
        EXPECT_EQ(margined.rows, region.rows);
    }
}

// A region that ran on from an icon on white over a table of slowly rising numbers after it
// (which matches one row on), or that began or ended a few rows of such numbers off it, is
// cut back to the icon's rows, those with its margins; one that ran on over data with pixels
// of that white in it is left as it is.
TEST(IconMargins, RowsOfDataBesideAnIconLeftOut) {
    struct Case {
        uint64_t rows_before, rows_after;
        bool white_in_data;
    };
    const std::vector<uint8_t> icon = banded_face_icon();
    for (const Case one :
         {Case{0, 20, false}, Case{3, 0, false}, Case{0, 2, false}, Case{0, 20, true}}) {
        SCOPED_TRACE(testing::Message() << one.rows_before << " rows before, " << one.rows_after
                                        << " after" << (one.white_in_data ? ", white" : ""));
        const auto table = [&](std::vector<uint8_t> &file, uint64_t rows) {
            for (uint32_t k = 0; k < rows * 24; ++k) {
                file.push_back(
                    one.white_in_data && k % 24 == 5 ? 255 : static_cast<uint8_t>(k / 3 % 200));
            }
        };
        std::vector<uint8_t> file = random_bytes(2000, 37);
        table(file, one.rows_before);
        const size_t icon_at = file.size();
        file.insert(file.end(), icon.begin(), icon.end());
        table(file, one.rows_after);
        const std::vector<uint8_t> tail = random_bytes(2000, 38);
        file.insert(file.end(), tail.begin(), tail.end());
        const uint64_t rows = one.rows_before + 24 + one.rows_after;
        const ScanRegion region{icon_at - one.rows_before * 24, 7, rows * 24, 4, 24, rows, 0.5};
        const ScanRegion margined = with_icon_margins(file.data(), file.size(), region);
        EXPECT_EQ(margined.offset, one.white_in_data ? region.offset : icon_at);
        EXPECT_EQ(margined.length, one.white_in_data ? region.length : icon.size());
    }
}

// Whether a region lies on an icon's margins: an icon on white does, wherever in half a row
// of it its region begins; a table of rising 32-bit numbers read as pixels a row apart, and
// random bytes, do not.
TEST(IconMargins, WhichRegionsHaveThem) {
    std::vector<uint8_t> file = random_bytes(3000, 35);
    const size_t icon_at = file.size();
    const std::vector<uint8_t> icon = banded_face_icon();
    file.insert(file.end(), icon.begin(), icon.end());
    const size_t table_at = file.size();
    for (uint32_t k = 0; k < 1500; ++k) {
        const uint32_t value = 1000 + 37 * k;
        for (unsigned byte = 0; byte < 4; ++byte) {
            file.push_back(static_cast<uint8_t>(value >> (8 * byte)));
        }
    }
    const std::vector<uint8_t> tail = random_bytes(3000, 36);
    file.insert(file.end(), tail.begin(), tail.end());
    struct Case {
        ScanRegion region;
        bool margins;
    };
    const Case cases[] = {
        {{icon_at, 7, icon.size(), 4, 24, 24, 0.4}, true},
        {{icon_at + 29, 7, 480, 4, 24, 20, 0.4}, true},
        {{table_at, 7, 44 * 4 * 30, 8, 44, 30, 0.8}, false},
        {{100, 7, 24 * 3 * 24, 7, 24, 24, 0.4}, false},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(testing::Message()
                     << "at " << one.region.offset << ", format " << one.region.format);
        EXPECT_EQ(has_icon_margins(file.data(), file.size(), one.region), one.margins);
    }
}

// A sprite sheet's two rows of sprites with a black band between them, wider than the gaps
// the first pass bridges: one picture all the same.
TEST(Scanner, APictureAcrossABlackBandIsOne) {
    const uint32_t width = 400;
    std::vector<uint8_t> file = random_bytes(20000, 8);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> sprites = gray_picture(width, 30);
    file.insert(file.end(), sprites.begin(), sprites.end());
    file.insert(file.end(), size_t{width} * 28, 0);
    const std::vector<uint8_t> more = gray_picture(width, 30);
    file.insert(file.end(), more.begin(), more.end());
    const size_t picture_end = file.size();
    const std::vector<uint8_t> tail = random_bytes(20000, 9);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 4);
    EXPECT_EQ(regions[0].width, width);
    EXPECT_LE(distance(regions[0].offset, picture_at), static_cast<long>(width));
    EXPECT_LE(distance(regions[0].offset + regions[0].length, picture_end),
              static_cast<long>(width));
}

// A row of sprites on black: discs of the gray picture, of a few sizes, spaced unevenly (so
// that the row does not repeat along itself).
std::vector<uint8_t> sprite_row(uint32_t width) {
    const uint32_t height = 20;
    std::vector<uint8_t> pixels(size_t{width} * height, 0);
    const std::vector<uint8_t> gray = gray_picture(width, height);
    for (int k = 0; 40 * k + 40 <= static_cast<int>(width); ++k) {
        const int centre = 40 * k + 20 + (k * 7) % 13 - 6;
        const int radius = 7 + k % 4;
        for (int y = 0; y < static_cast<int>(height); ++y) {
            for (int x = centre - radius; x <= centre + radius; ++x) {
                if ((x - centre) * (x - centre) + (y - 10) * (y - 10) <= radius * radius) {
                    const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
                    pixels[at] = std::max<uint8_t>(1, gray[at]);
                }
            }
        }
    }
    return pixels;
}

// A sprite sheet on black, its black margins above and below between random bytes and a
// black band between its rows of sprites: the margins are the picture's, and the sheet is one.
TEST(Scanner, ASpriteSheetKeepsItsBlackMargins) {
    const uint32_t width = 400;
    std::vector<uint8_t> file = random_bytes(20000, 18);
    const size_t picture_at = file.size();
    file.insert(file.end(), size_t{width} * 6, 0);
    const std::vector<uint8_t> sprites = sprite_row(width);
    file.insert(file.end(), sprites.begin(), sprites.end());
    file.insert(file.end(), size_t{width} * 10, 0);
    file.insert(file.end(), sprites.begin(), sprites.end());
    file.insert(file.end(), size_t{width} * 7, 0);
    const size_t picture_end = file.size();
    const std::vector<uint8_t> tail = random_bytes(20000, 19);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].width, width);
    EXPECT_LE(distance(regions[0].offset, picture_at), static_cast<long>(width));
    EXPECT_LE(distance(regions[0].offset + regions[0].length, picture_end),
              static_cast<long>(width));
}

// Three rows of sprites with black bands of a few rows between them: the refinement keeps
// the sheet whole, the bands being no padding that the rows before them ran on across.
TEST(Refinement, KeepsASpriteSheetAcrossItsBands) {
    const uint32_t width = 400;
    std::vector<uint8_t> file = random_bytes(5000, 20);
    const size_t start = file.size();
    const std::vector<uint8_t> sprites = sprite_row(width);
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            file.insert(file.end(), size_t{width} * 8, 0);
        }
        file.insert(file.end(), sprites.begin(), sprites.end());
    }
    const size_t picture_end = file.size();
    const std::vector<uint8_t> tail = random_bytes(5000, 21);
    file.insert(file.end(), tail.begin(), tail.end());

    const UnitStream stream = unit_stream(file.data(), file.size(), 4);
    const RefinedRegion region = refine_region(stream, 0, stream.count, width);
    EXPECT_LE(distance(region.first_unit, start), static_cast<long>(width));
    EXPECT_LE(distance(region.first_unit + region.unit_count, picture_end),
              static_cast<long>(width));
}

// A picture after a short run of padding that follows the plain margin of another picture,
// which matches one row on at any width: the region of the second begins at its first row,
// not in the margin before the padding.
TEST(Scanner, APictureBeginsAfterPadding) {
    const uint32_t width = 200;
    std::vector<uint8_t> file = random_bytes(20000, 16);
    const std::vector<uint8_t> other = gray_picture(150, 30);
    file.insert(file.end(), other.begin(), other.end());
    file.insert(file.end(), size_t{150} * 40, 0x80);
    file.insert(file.end(), 500, 0);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> picture = gray_picture(width, 60);
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> tail = random_bytes(20000, 17);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    const auto found = std::find_if(regions.begin(), regions.end(), [&](const ScanRegion &region) {
        return region.width == width && region.offset + region.length > picture_at;
    });
    ASSERT_NE(found, regions.end());
    EXPECT_LE(distance(found->offset, picture_at), static_cast<long>(width));
}

// A diagram of 120 x 90 pixels, red, green and blue each: boxes of light colours outlined in
// black on white, drawn in turn, each over those before it.
std::vector<uint8_t> diagram_rgb() {
    struct Box {
        uint32_t x0, y0, x1, y1;
        uint8_t red, green, blue;
    };
    const Box boxes[] = {{17, 72, 36, 89, 242, 242, 244},  {63, 57, 108, 87, 250, 230, 200},
                         {26, 12, 72, 22, 250, 230, 200},  {55, 0, 114, 24, 200, 220, 250},
                         {92, 29, 119, 42, 200, 220, 250}, {3, 2, 19, 32, 242, 242, 244}};
    const uint32_t width = 120;
    const uint32_t height = 90;
    std::vector<uint8_t> rgb(size_t{width} * height * 3, 255);
    for (const Box &box : boxes) {
        for (uint32_t y = box.y0; y <= box.y1; ++y) {
            for (uint32_t x = box.x0; x <= box.x1; ++x) {
                const bool outline = x == box.x0 || x == box.x1 || y == box.y0 || y == box.y1;
                uint8_t *pixel = &rgb[(size_t{y} * width + x) * 3];
                pixel[0] = outline ? 0 : box.red;
                pixel[1] = outline ? 0 : box.green;
                pixel[2] = outline ? 0 : box.blue;
            }
        }
    }
    return rgb;
}

// A flat picture's neighbouring pixels are as alike read in pixels of another size (8-bit
// gray as RGB 565 at half its width, 24 bits as gray at three times it); the pixels its
// neighbours predict in the fewest bits are its own.
TEST(Scanner, AFlatPictureInItsOwnPixelSize) {
    const std::vector<uint8_t> rgb = diagram_rgb();
    std::vector<uint8_t> gray;
    for (size_t k = 0; k < rgb.size(); k += 3) {
        gray.push_back(
            static_cast<uint8_t>((rgb[k] * 299 + rgb[k + 1] * 587 + rgb[k + 2] * 114) / 1000));
    }
    const struct {
        uint16_t format;
        const std::vector<uint8_t> &pixels;
    } cases[] = {{4, gray}, {7, rgb}};
    for (const auto &one : cases) {
        std::vector<uint8_t> file = random_bytes(20000, 1);
        const size_t picture_at = file.size();
        file.insert(file.end(), one.pixels.begin(), one.pixels.end());
        const std::vector<uint8_t> tail = random_bytes(1000, 10);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), 1U) << "format " << one.format;
        EXPECT_EQ(regions[0].format, one.format);
        EXPECT_EQ(regions[0].width, 120U) << "format " << one.format;
        EXPECT_LE(distance(regions[0].offset, picture_at), 360);
    }
}

// Two pictures that meet in plain rows, the last ones of the first and the first ones of the
// second, with random bytes between: the plain rows match one row on at any width, and they
// carried the first picture's rows across the random bytes into the second.
TEST(Scanner, PicturesMeetingInPlainRowsAcrossRandomBytesStayTwo) {
    const auto with_plain_rows = [](uint32_t width, uint32_t first, uint32_t count) {
        std::vector<uint8_t> gray = gray_picture(width, 64);
        std::fill_n(gray.begin() + size_t{first} * width, size_t{count} * width, 200);
        return as_1555(gray);
    };
    std::vector<uint8_t> file = with_plain_rows(128, 56, 8);
    const size_t second_at = file.size() + 1024;
    const std::vector<uint8_t> between = random_bytes(1024, 21);
    file.insert(file.end(), between.begin(), between.end());
    const std::vector<uint8_t> second = with_plain_rows(200, 0, 8);
    file.insert(file.end(), second.begin(), second.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 2U);
    EXPECT_EQ(regions[0].width, 128U);
    EXPECT_EQ(regions[0].offset + regions[0].length, second_at - 1024);
    EXPECT_EQ(regions[1].width, 200U);
    EXPECT_LE(distance(regions[1].offset, second_at), 400);
}

// A strip of tiles in 8-bit gray, each a step of a morph from one drawing to another, as a
// game's row of alike sprites is: neighbouring tiles are more alike than a tile's
// neighbouring rows, so that the strip codes best read at the width of one tile.
std::vector<uint8_t> tile_strip(uint32_t tile_width, uint32_t tiles, uint32_t height) {
    const uint32_t width = tile_width * tiles;
    std::vector<uint8_t> pixels(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = x % tile_width;
            const double step = static_cast<double>(x / tile_width) - tiles / 2.0;
            const double level =
                128 + 50 * std::sin(u / 5 + y / 4.0) + step * 8 * std::cos(u / 7 - y / 5.0);
            pixels[size_t{y} * width + x] = static_cast<uint8_t>(std::clamp(level, 0.0, 255.0));
        }
    }
    return pixels;
}

TEST(StripWidth, PartsOfAStripOfTiles) {
    const std::vector<uint8_t> strip = tile_strip(40, 16, 20);
    const UnitStream tiles = unit_stream(strip.data(), strip.size(), 4);
    EXPECT_EQ(strip_parts(tiles, 40, 100, 16), 16U);
    EXPECT_EQ(strip_parts(tiles, 640, 6, 16), 1U);
    // Too few rows for a strip of 16 at 16 rows at least.
    EXPECT_EQ(strip_parts(tiles, 40, 100, 32), 1U);
    const std::vector<uint8_t> gray = gray_picture(200, 120);
    const UnitStream picture = unit_stream(gray.data(), gray.size(), 4);
    EXPECT_EQ(strip_parts(picture, 200, 20, 4), 1U);
}

TEST(StripWidth, PiecesInsideAWiderRegionOfTheSameFormatDropped) {
    // A strip of 16 tiles of 40 pixels at 1000, a picture of 100 pixels a row at 20000.
    std::vector<uint8_t> bytes(40000, 0);
    const std::vector<uint8_t> strip = tile_strip(40, 16, 20);
    std::copy(strip.begin(), strip.end(), bytes.begin() + 1000);
    const std::vector<uint8_t> gray = gray_picture(100, 80);
    std::copy(gray.begin(), gray.end(), bytes.begin() + 20000);
    const ScanRegion wide_strip{1000, 7, 12800, 4, 640, 20, 0.6};
    const ScanRegion paired_rows{20000, 7, 8000, 4, 200, 40, 0.5};
    struct Case {
        ScanRegion region, wide;
        bool kept;
    };
    const Case cases[] = {
        {{1000, 7, 8000, 4, 40, 200, 0.8}, wide_strip, false}, // a piece at a tile's width
        {{9000, 7, 4000, 4, 320, 12, 0.7}, wide_strip, false}, // at two tiles' width
        {{9000, 7, 4000, 5, 320, 6, 0.7}, wide_strip, true},   // another format
        {{9000, 7, 4000, 4, 300, 13, 0.7}, wide_strip, true},  // a width that is not a part's
        {{13000, 7, 4000, 4, 40, 100, 0.7}, wide_strip, true}, // mostly after it
        {{500, 7, 2000, 4, 40, 50, 0.7}, wide_strip, true},    // mostly before it
        {{30000, 7, 1000, 4, 40, 25, 0.7}, wide_strip, true},  // apart
        // A picture inside a reading of it at twice its width, which shows no parts.
        {{20000, 7, 8000, 4, 100, 80, 0.9}, paired_rows, true},
    };
    for (const Case &one : cases) {
        const std::vector<ScanRegion> kept =
            without_strip_pieces(bytes.data(), {one.region, one.wide}, 16);
        ASSERT_EQ(kept.size(), one.kept ? 2U : 1U) << one.region.offset << " w" << one.region.width;
        EXPECT_EQ(kept.back().width, one.wide.width);
    }
}

// A strip of tiles between random bytes is found at the strip's width, not a tile's.
TEST(Scanner, AStripOfTilesAtItsOwnWidth) {
    std::vector<uint8_t> file = random_bytes(20000, 30);
    const std::vector<uint8_t> strip = tile_strip(40, 16, 20);
    file.insert(file.end(), strip.begin(), strip.end());
    const std::vector<uint8_t> tail = random_bytes(20000, 31);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 4);
    EXPECT_EQ(regions[0].width, 640U);
    EXPECT_LE(distance(regions[0].offset, 20000), 640);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, 20000 + strip.size()), 640);
}

TEST(StripWidth, WithinHalfARowOfTheTilesRows) {
    // Rows of 640 bytes; the tiles' rows from 2000 to 8000.
    const ScanRegion narrow{2000, 7, 6000, 4, 40, 150, 0.8};
    struct Case {
        uint64_t offset, length, kept_offset, kept_length;
    };
    const Case cases[] = {
        {1900, 6400, 1900, 6400}, // within half a row either way
        {1040, 7680, 1680, 6400}, // a row before, two after
        {2000, 3200, 2000, 3200}, // inside
    };
    for (const Case &one : cases) {
        const ScanRegion wide{one.offset, 7, one.length, 4, 640, one.length / 640, 0.6};
        const ScanRegion kept = within_rows_of(wide, narrow);
        EXPECT_EQ(kept.offset, one.kept_offset) << one.offset;
        EXPECT_EQ(kept.length, one.kept_length) << one.offset;
        EXPECT_EQ(kept.rows, one.kept_length / 640) << one.offset;
    }
    // Rows not of whole bytes are kept as they are.
    const ScanRegion narrow_bits{2000, 7, 6000, 0, 45, 1066, 0.8};
    const ScanRegion odd{1000, 3, 8000, 0, 45 * 3, 474, 0.6};
    EXPECT_EQ(within_rows_of(odd, narrow_bits).offset, 1000U);
}

TEST(StripWidth, PastTheTilesRowsWhileTheStripsRowsHoldNoMoreZeros) {
    // Rows of 640 bytes from 1920, ten of them; the tiles' rows end after the fourth. The bytes
    // hold a zero every 50 (2 %) but for the rows of zeros given.
    struct Case {
        std::vector<uint64_t> zero_rows; // of the strip's, all zeros
        uint64_t kept_rows;
    };
    const Case cases[] = {
        {{}, 10},    // the strip's own rows to its end
        {{7}, 7},    // up to the row of padding
        {{4}, 4},    // padding right after the tiles' rows: as within_rows_of
        {{5, 9}, 5}, // not on past padding
    };
    for (const Case &one : cases) {
        std::vector<uint8_t> bytes(12000, 0);
        for (size_t at = 0; at < bytes.size(); ++at) {
            bytes[at] = at % 50 == 0 ? 0 : static_cast<uint8_t>(100 + at % 7);
        }
        for (const uint64_t row : one.zero_rows) {
            std::fill_n(bytes.begin() + static_cast<long>(1920 + row * 640), 640, uint8_t{0});
        }
        const ScanRegion narrow{1920, 7, 4 * 640, 4, 40, 64, 0.8};
        const ScanRegion wide{1920, 7, 10 * 640, 4, 640, 10, 0.6};
        const ScanRegion kept = within_tile_rows(bytes.data(), wide, narrow);
        EXPECT_EQ(kept.offset, 1920U) << one.kept_rows;
        EXPECT_EQ(kept.rows, one.kept_rows);
        EXPECT_EQ(kept.length, one.kept_rows * 640);
    }
}

// A strip of tiles after padding and a table of small numbers, which the strip's long rows
// take in by their zeros: it ends where the rows of its tiles do.
TEST(Scanner, AStripOfTilesEndsWhereItsTilesRowsDo) {
    std::vector<uint8_t> file = random_bytes(20000, 32);
    file.insert(file.end(), 300, 0);
    std::mt19937 generator(33);
    for (int k = 0; k < 300; ++k) {
        file.push_back(static_cast<uint8_t>(generator() % 16));
    }
    const size_t strip_at = file.size();
    const std::vector<uint8_t> strip = tile_strip(40, 16, 20);
    file.insert(file.end(), strip.begin(), strip.end());
    file.insert(file.end(), 300, 0);
    const std::vector<uint8_t> tail = random_bytes(20000, 34);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].width, 640U);
    EXPECT_LE(distance(regions[0].offset, strip_at), 320);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, strip_at + strip.size()), 320);
}

// A strip of tiles between a table of slowly rising numbers and one of small numbers, which
// the strip's long rows run on over (either matches a row on at many widths) and read weak
// there: it is found at the strip's width within its own rows.
TEST(Scanner, AStripOfTilesBetweenTablesOfNumbers) {
    std::vector<uint8_t> file = random_bytes(20000, 35);
    std::mt19937 generator(36);
    uint8_t number = 0;
    for (int k = 0; k < 8000; ++k) {
        number = static_cast<uint8_t>(number + 1 + generator() % 3);
        file.push_back(number);
    }
    const size_t strip_at = file.size();
    const std::vector<uint8_t> strip = tile_strip(40, 16, 20);
    file.insert(file.end(), strip.begin(), strip.end());
    for (int k = 0; k < 8000; ++k) {
        file.push_back(static_cast<uint8_t>(generator() % 16));
    }
    const std::vector<uint8_t> tail = random_bytes(20000, 37);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    const auto found = std::find_if(regions.begin(), regions.end(), [&](const ScanRegion &r) {
        return r.offset < strip_at + strip.size() && r.offset + r.length > strip_at;
    });
    ASSERT_NE(found, regions.end());
    EXPECT_EQ(found->width, 640U);
    EXPECT_LE(distance(found->offset, strip_at), 640);
    EXPECT_LE(distance(found->offset + found->length, strip_at + strip.size()), 640);
}

// A strip of 32 tiles of 40 pixels, 20 rows, whose middle row is noise: its reading at a tile's
// width breaks there into two pieces, too short to show the strip's rows at the rows asked for;
// each shows them at half as many, and the strip is found whole at its width.
TEST(Scanner, AStripOfTilesSplitByANoisyRowFoundWhole) {
    std::vector<uint8_t> strip = tile_strip(40, 32, 20);
    const std::vector<uint8_t> noise = random_bytes(1280, 38);
    std::copy(noise.begin(), noise.end(), strip.begin() + 10 * 1280);
    std::vector<uint8_t> file = random_bytes(20000, 39);
    file.insert(file.end(), strip.begin(), strip.end());
    const std::vector<uint8_t> tail = random_bytes(20000, 40);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].width, 1280U);
    EXPECT_LE(distance(regions[0].offset, 20000), 1280);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, 20000 + strip.size()), 1280);
}

// A region read at a few pixels' width over the rows of a wider picture is looked at again at
// the width its own bytes line up at; one at its own width, or narrow and tall, is not.
TEST(OwnWidth, ANarrowReadingOfAWiderPicture) {
    std::vector<uint8_t> file = random_bytes(1000, 40);
    const std::vector<uint8_t> wide = gray_picture(240, 100);
    file.insert(file.end(), wide.begin(), wide.end());
    const std::vector<uint8_t> tall = gray_picture(16, 600);
    file.insert(file.end(), tall.begin(), tall.end());
    const ScanOptions options;
    uint32_t width = 0;
    const ScanRegion narrow{1000, 7, 24000, 4, 14, 1714, 0.9};
    ASSERT_TRUE(other_own_width(file.data(), file.size(), narrow, options, width));
    EXPECT_EQ(width, 240U);
    const ScanRegion own{1000, 7, 24000, 4, 240, 100, 0.8};
    EXPECT_FALSE(other_own_width(file.data(), file.size(), own, options, width));
    // Fewer rows than 16 a pixel of its width.
    const ScanRegion short_narrow{1000, 7, 2800, 4, 14, 200, 0.9};
    EXPECT_FALSE(other_own_width(file.data(), file.size(), short_narrow, options, width));
    const ScanRegion tall_strip{25000, 7, 9600, 4, 16, 600, 0.9};
    EXPECT_FALSE(other_own_width(file.data(), file.size(), tall_strip, options, width));
    // Past the end of the bytes.
    const ScanRegion beyond{34000, 7, 9600, 4, 14, 685, 0.9};
    EXPECT_FALSE(other_own_width(file.data(), file.size(), beyond, options, width));
}

// A table of relocation records as a program's file holds them, 24 bytes each: an address
// rising by 8, a type, a symbol's number rising by 1 and an addend of 0. Its records line up
// one on another as a picture's rows do, but along a record the bits change at random.
std::vector<uint8_t> relocation_table(size_t records) {
    std::vector<uint8_t> table;
    const auto put = [&](uint64_t field, unsigned bytes) {
        for (unsigned byte = 0; byte < bytes; ++byte) {
            table.push_back(static_cast<uint8_t>(field >> (8 * byte)));
        }
    };
    for (size_t k = 0; k < records; ++k) {
        put(0x23d80 + 8 * k, 8);
        put(7, 4);
        put(k + 3, 4);
        put(0, 8);
    }
    return table;
}

// A 1-bit picture: discs of a few sizes, spaced unevenly, set on clear.
std::vector<uint8_t> discs_one_bit(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes(size_t{width} / 8 * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const int cx = static_cast<int>(x % 40) - 20 + static_cast<int>(x / 40) % 5;
            const int cy = static_cast<int>(y % 30) - 15;
            const int radius = 6 + static_cast<int>((x / 40 + y / 30) % 7);
            if (cx * cx + cy * cy <= radius * radius) {
                bytes[(size_t{y} * width + x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return bytes;
}

// Read in 1 bit at the width of a record, or as 16-bit words two words a row, the table's rows
// match one on another but not along themselves; a 1-bit and a gray picture's pixels are like
// their left neighbours.
TEST(ScanRegionFilter, RowsOfDataAreNoPicture) {
    const std::vector<uint8_t> table = relocation_table(200);
    const std::vector<uint8_t> discs = discs_one_bit(320, 90);
    const std::vector<uint8_t> gray = gray_picture(120, 50);
    const struct {
        const std::vector<uint8_t> &bytes;
        uint16_t format;
        uint32_t width;
        bool data;
    } cases[] = {{table, 0, 192, true},  {table, 5, 12, true},  {table, 4, 24, true},
                 {discs, 0, 320, false}, {gray, 4, 120, false}, {gray, 0, 960, true}};
    for (const auto &one : cases) {
        const ScanRegion region{0, 7, one.bytes.size(), one.format, one.width, 0, 0.8};
        EXPECT_EQ(looks_like_rows_of_data(one.bytes.data(), one.bytes.size(), region), one.data)
            << "format " << one.format << " width " << one.width << ": "
            << left_likeness(one.bytes.data(), one.bytes.size(), region);
    }
}

// The scan reports no region in such a table between random bytes.
TEST(Scanner, NoPictureInATableOfRecords) {
    std::vector<uint8_t> file = random_bytes(20000, 11);
    const std::vector<uint8_t> table = relocation_table(400);
    file.insert(file.end(), table.begin(), table.end());
    const std::vector<uint8_t> tail = random_bytes(20000, 12);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    for (const ScanRegion &region : regions) {
        ADD_FAILURE() << "format " << region.format << " width " << region.width << " at "
                      << region.offset << " +" << region.length;
    }
}

// The picture in RGB 565 words of a dark picture: red below half (the top bit of every word
// clear, as in XRGB 1555), green and blue from the gray level.
std::vector<uint8_t> as_dark_565(const std::vector<uint8_t> &gray) {
    std::vector<uint8_t> words;
    for (const uint8_t level : gray) {
        const unsigned word =
            (unsigned{level} >> 4 << 11) | (unsigned{level} >> 2 << 5) | (level >> 3);
        words.push_back(static_cast<uint8_t>(word & 0xFF));
        words.push_back(static_cast<uint8_t>(word >> 8));
    }
    return words;
}

// 16-bit pictures between random bytes, a few of which the region may take in at its edges:
// an XRGB 1555 picture, whose top bit is unused, and a dark RGB 565 one, whose top bit is
// clear as well but which reads clearly smoother as 565.
TEST(Scanner, SixteenBitPicturesInTheirOwnFormat) {
    const struct {
        uint16_t format;
        std::vector<uint8_t> words;
    } cases[] = {{5, as_1555(gray_picture(32, 32))},
                 {5, as_1555(gray_picture(100, 40))},
                 {6, as_dark_565(gray_picture(100, 40))}};
    for (const auto &one : cases) {
        std::vector<uint8_t> file = random_bytes(20001, 22);
        file.insert(file.end(), one.words.begin(), one.words.end());
        const std::vector<uint8_t> tail = random_bytes(20000, 23);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), 1U);
        EXPECT_EQ(regions[0].format, one.format) << "width " << regions[0].width;
    }
}

// A flat diagram read in rows of 8 pixels matches one row on nearly everywhere, but its own
// rows code it in fewer bits; a tall strip of 16 pixels a row is itself.
TEST(ScanRegionFilter, TallRegionsThatWiderRowsExplain) {
    const std::vector<uint8_t> diagram = diagram_rgb();
    const std::vector<uint8_t> strip = gray_picture(16, 400);
    const struct {
        const std::vector<uint8_t> &bytes;
        uint16_t format;
        uint32_t width;
        bool tall, explained;
    } cases[] = {
        {diagram, 7, 8, true, true}, {diagram, 7, 120, false, false}, {strip, 4, 16, true, false}};
    for (const auto &one : cases) {
        const uint64_t rows =
            one.bytes.size() * 8 / (uint64_t{one.width} * format_bits(one.format));
        const ScanRegion region{0, 7, one.bytes.size(), one.format, one.width, rows, 0.8};
        EXPECT_EQ(is_tall(region), one.tall) << "width " << one.width;
        EXPECT_EQ(
            explained_by_wider_rows(one.bytes.data(), one.bytes.size(), region, ScanOptions{}),
            one.explained)
            << "width " << one.width;
    }
}

// The icon's own run, found again in the bytes up to the run that the rows followed further
// jumped to: it stands over the stretch the first pass saw, shaped as an icon, in pixels of a
// byte or more; not for a stretch beside it, nor at a width or in pixels no icon has, nor over
// a table of records mostly zeros, which lines up in rows of its records.
TEST(IconBesideRun, TheStretchsOwnIcon) {
    std::vector<uint8_t> bytes = random_bytes(3000, 41);
    const uint64_t icon_at = bytes.size();
    const std::vector<uint8_t> icon = gray_picture(40, 50);
    bytes.insert(bytes.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 42);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    const uint64_t icon_end = icon_at + icon.size();
    // A table of 24-byte records, mostly zeros: a name's offset, a type and a section.
    const uint64_t table_at = bytes.size();
    std::mt19937 generator(43);
    for (int record = 0; record < 60; ++record) {
        const std::vector<uint8_t> fields = {0,
                                             0,
                                             0,
                                             0,
                                             static_cast<uint8_t>(generator()),
                                             static_cast<uint8_t>(1 + generator() % 5),
                                             0,
                                             0,
                                             18};
        bytes.insert(bytes.end(), fields.begin(), fields.end());
        bytes.insert(bytes.end(), 15, uint8_t{0});
    }
    const std::vector<uint8_t> after_table = random_bytes(1000, 44);
    bytes.insert(bytes.end(), after_table.begin(), after_table.end());
    const uint64_t table_end = table_at + 60 * 24;
    struct Case {
        ByteSpan stretch;
        uint16_t format;
        uint32_t width;
        bool stands;
    };
    const Case cases[] = {
        {{icon_at + 256, icon_end - 256}, 4, 40, true},
        {{icon_end + 512, icon_end + 2048}, 4, 40, false}, // the stretch lies beside it
        {{icon_at + 256, icon_end - 256}, 4, 80, false},   // two rows a row: too wide an icon
        {{icon_at + 256, icon_end - 256}, 2, 80, false},   // 4-bit pixels
        {{table_at + 256, table_end - 256}, 4, 24, false}, // records padded with zeros
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(testing::Message() << "format " << one.format << ", width " << one.width
                                        << ", stretch from " << one.stretch.begin);
        OwnRun run{};
        const bool stands = icon_beside_run(bytes.data(), {0, bytes.size()}, one.stretch,
                                            one.format, one.width, 0.4, 0.9, run);
        EXPECT_EQ(stands, one.stands);
        if (stands) {
            const uint64_t first = run.refined.first_unit * run.stream.unit_bits / 8;
            const uint64_t end = first + run.refined.unit_count * run.stream.unit_bits / 8;
            EXPECT_LE(distance(first, icon_at), 40);
            EXPECT_LE(distance(end, icon_end), 40);
        }
    }
}

// A screenshot-like picture in 24 bits: a dozen boxes of light colours outlined in black on
// white, placed by a fixed sequence, their insides dotted as if by text.
std::vector<uint8_t> dotted_boxes_rgb(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgb(size_t{width} * height * 3, 255);
    uint32_t state = 1;
    const auto next = [&state](uint32_t below) {
        state = state * 1103515245 + 12345;
        return (state >> 8) % below;
    };
    for (uint32_t box = 0; box < 12; ++box) {
        const uint32_t x0 = next(width - 20);
        const uint32_t y0 = next(height - 10);
        const uint32_t x1 = std::min(width - 1, x0 + 10 + next(80));
        const uint32_t y1 = std::min(height - 1, y0 + 5 + next(40));
        const auto level = static_cast<uint8_t>(180 + box * 6);
        for (uint32_t y = y0; y <= y1; ++y) {
            for (uint32_t x = x0; x <= x1; ++x) {
                const bool outline = x == x0 || x == x1 || y == y0 || y == y1;
                const bool dot = (x * 7 + y * 3) % 11 == 0;
                uint8_t *pixel = &rgb[(size_t{y} * width + x) * 3];
                pixel[0] = outline ? 0 : (dot ? 40 : level);
                pixel[1] = outline ? 0 : static_cast<uint8_t>(level - 20);
                pixel[2] = outline ? 0 : static_cast<uint8_t>(255 - box * 5);
            }
        }
    }
    return rgb;
}

// Such a screenshot between random bytes: its plain areas match one row on in rows of a few
// pixels too, but no region many times taller than wide is reported over it, since its own
// rows code it in fewer bits.
TEST(Scanner, NoTallNarrowReadingOfAScreenshot) {
    std::vector<uint8_t> file = random_bytes(20000, 1);
    const std::vector<uint8_t> screenshot = dotted_boxes_rgb(640, 160);
    file.insert(file.end(), screenshot.begin(), screenshot.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 2);
    file.insert(file.end(), tail.begin(), tail.end());
    for (const ScanRegion &region : scan_on_one_thread(file)) {
        EXPECT_LT(region.rows, 16 * uint64_t{region.width})
            << "format " << region.format << " width " << region.width;
    }
}

// A wider reading whose rows bear out only weakly stands when it codes the bytes in fewer bits
// than the narrow one: a picture's true width predicts it best.
TEST(OwnWidth, TheWidthThatCodesTheBytesBest) {
    std::vector<uint8_t> file = gray_picture(240, 100);
    const std::vector<uint8_t> tall = gray_picture(14, 1000);
    file.insert(file.end(), tall.begin(), tall.end());
    EXPECT_TRUE(codes_better(file.data(), {0, 7, 24000, 4, 240, 100, 0.8}, 14));
    EXPECT_FALSE(codes_better(file.data(), {24000, 7, 14000, 4, 240, 58, 0.8}, 14));
    EXPECT_FALSE(codes_better(file.data(), {0, 3, 1, 4, 240, 0, 0.8}, 14));
}

// The picture in 2-bit gray, four pixels a byte from the high bits down.
std::vector<uint8_t> as_gray2(const std::vector<uint8_t> &gray) {
    std::vector<uint8_t> bytes((gray.size() + 3) / 4, 0);
    for (size_t k = 0; k < gray.size(); ++k) {
        bytes[k / 4] |= static_cast<uint8_t>((gray[k] >> 6) << (6 - 2 * (k % 4)));
    }
    return bytes;
}

// A picture in 2 bits of few levels (a flat screenshot's, here the waves') may code about as
// well read in 4 bits at half its width, but its own pixels are clearly more like their left
// neighbours, and the region is read in them. A picture in 4 bits read in halves is rougher,
// and stays as it is.
TEST(ScanRegionFilter, ReadInSmallerPixelsWhenClearlySmoother) {
    const uint32_t width = 600;
    const std::vector<uint8_t> two_bit = as_gray2(gray_picture(width, 60));
    const std::vector<uint8_t> four_bit = as_gray4(gray_picture(width, 60));
    const struct {
        const std::vector<uint8_t> &bytes;
        uint16_t format;
        uint32_t width;
        uint16_t read_format;
        uint32_t read_width;
    } cases[] = {{two_bit, 2, width / 2, 1, width},
                 {two_bit, 3, width / 2, 1, width},
                 {two_bit, 1, width, 1, width},
                 {four_bit, 2, width, 2, width}};
    for (const auto &one : cases) {
        const ScanRegion region{0, 7, one.bytes.size(), one.format, one.width, 60, 0.8};
        const ScanRegion read =
            in_smaller_pixels(one.bytes.data(), one.bytes.size(), region, ScanOptions{});
        EXPECT_EQ(read.format, one.read_format) << "format " << one.format;
        EXPECT_EQ(read.width, one.read_width) << "format " << one.format;
        EXPECT_EQ(read.offset, region.offset);
        EXPECT_EQ(read.length, region.length);
    }
}

// Two gray pictures of one width that meet in plain rows, the last ones of the first and the
// first ones of the second, with rows of random bytes between: the plain rows match one row on
// at any width and carry the region across the random rows, but it is two pictures.
TEST(Scanner, GrayPicturesMeetingInPlainRowsAcrossRandomRowsStayTwo) {
    const uint32_t width = 200;
    const auto with_plain_rows = [](uint32_t first, uint32_t count) {
        std::vector<uint8_t> gray = gray_picture(width, 64);
        std::fill_n(gray.begin() + size_t{first} * width, size_t{count} * width, 200);
        return gray;
    };
    std::vector<uint8_t> file = random_bytes(20000, 30);
    const size_t first_at = file.size();
    const std::vector<uint8_t> first = with_plain_rows(40, 24);
    file.insert(file.end(), first.begin(), first.end());
    const size_t first_end = file.size();
    const std::vector<uint8_t> between = random_bytes(size_t{width} * 12, 31);
    file.insert(file.end(), between.begin(), between.end());
    const size_t second_at = file.size();
    const std::vector<uint8_t> second = with_plain_rows(0, 24);
    file.insert(file.end(), second.begin(), second.end());
    const std::vector<uint8_t> tail = random_bytes(20000, 32);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 2U);
    EXPECT_LE(distance(regions[0].offset, first_at), static_cast<long>(width));
    EXPECT_LE(distance(regions[0].offset + regions[0].length, first_end), static_cast<long>(width));
    EXPECT_LE(distance(regions[1].offset, second_at), static_cast<long>(width));
}

// The gray picture in XRGB 8888 pixels of unlike channels: blue from the level, green from its
// inverse, red from its half, the fourth byte 255.
std::vector<uint8_t> as_xrgb(const std::vector<uint8_t> &gray) {
    std::vector<uint8_t> pixels;
    for (const uint8_t level : gray) {
        pixels.insert(pixels.end(), {level, static_cast<uint8_t>(255 - level),
                                     static_cast<uint8_t>(level / 2), 255});
    }
    return pixels;
}

// A table of 16-bit numbers below 16 (counts, small indices): read in true colour, each
// pixel's every other byte is a zero that repeats a row and a few pixels on, as the
// plain area of a picture does, and the others match all round too.
std::vector<uint8_t> small_words(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < count; ++k) {
        bytes.push_back(static_cast<uint8_t>(generator() % 16));
        bytes.push_back(0);
    }
    return bytes;
}

// A true-colour picture between tables of small words: the tables' zero bytes are no plain
// area of the picture, and the region is the picture's alone.
TEST(Refinement, NoPlainAreaInTheZeroBytesOfATableOfSmallWords) {
    const uint32_t width = 64;
    const std::vector<uint8_t> picture = as_xrgb(gray_picture(width, 40));
    for (const bool before : {true, false}) {
        std::vector<uint8_t> file = random_bytes(3000, 40);
        const std::vector<uint8_t> table = small_words(size_t{width} * 2 * 40, 41);
        if (before) {
            file.insert(file.end(), table.begin(), table.end());
        }
        const size_t start = file.size();
        file.insert(file.end(), picture.begin(), picture.end());
        if (!before) {
            file.insert(file.end(), table.begin(), table.end());
        }
        const std::vector<uint8_t> tail = random_bytes(3000, 42);
        file.insert(file.end(), tail.begin(), tail.end());

        const UnitStream stream = unit_stream(file.data(), file.size(), 8);
        const RefinedRegion region = refine_region(stream, 0, stream.count, 4 * width);
        SCOPED_TRACE(before ? "table before" : "table after");
        EXPECT_LE(distance(region.first_unit, start), 4L * width);
        EXPECT_LE(distance(region.first_unit + region.unit_count, start + picture.size()),
                  4L * width);
    }
}

// A table of rising 32-bit offsets, each a step of 200 to 300 above the last: read in true
// colour, each pixel a random low byte, a slowly rising one, a nearly constant one and a
// zero.
std::vector<uint8_t> rising_offsets(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes;
    uint32_t value = 0x30000;
    for (size_t k = 0; k < count; ++k) {
        value += 200 + generator() % 100;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    return bytes;
}

// A rough true-colour texture (its rows alike one row on, its pixels unlike their neighbours)
// before such a table: the table's rows, smooth enough beside it and half their bytes zeros
// that repeat a pixel on, are no plain rows at the texture's foot, and the region ends with
// it.
TEST(Refinement, NoPlainRowsOfZeroChannelBytes) {
    const uint32_t width = 200; // the offsets rise by about 200 times 250 a row
    const std::vector<uint8_t> noise = random_bytes(width, 47);
    std::vector<uint8_t> gray;
    for (uint32_t y = 0; y < 40; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            gray.push_back(static_cast<uint8_t>(noise[x] / 2 + 60 + y % 3));
        }
    }
    const std::vector<uint8_t> picture = as_xrgb(gray);
    std::vector<uint8_t> file = random_bytes(3000, 44);
    const size_t start = file.size();
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> table = rising_offsets(size_t{width} * 12, 45);
    file.insert(file.end(), table.begin(), table.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 46);
    file.insert(file.end(), tail.begin(), tail.end());

    const UnitStream stream = unit_stream(file.data(), file.size(), 8);
    const RefinedRegion region = refine_region(stream, 0, stream.count, 4 * width);
    EXPECT_LE(distance(region.first_unit, start), 4L * width);
    EXPECT_LE(distance(region.first_unit + region.unit_count, start + picture.size()), 4L * width);
}

// Read as 8-bit gray, the bytes of true-colour pixels match the byte a pixel on better than
// the next one, whose channel is another: the region is read in 32 bits from its first pixel.
// A gray picture's bytes match their neighbours best and stay gray.
TEST(ScanRegionFilter, ReadInTrueColourWhenTheBytesShowPixels) {
    const uint32_t width = 150;
    std::vector<uint8_t> colour = as_xrgb(gray_picture(width, 40));
    colour.insert(colour.begin(), {0x11, 0x22}); // the pixels begin at byte 2
    const std::vector<uint8_t> gray = gray_picture(4 * width, 40);
    const ScanRegion as_gray{0, 7, colour.size(), 4, 4 * width, 40, 0.8};
    const ScanRegion read = in_wider_pixels(colour.data(), colour.size(), as_gray, ScanOptions{});
    EXPECT_EQ(read.format, 8);
    EXPECT_EQ(read.width, width);
    EXPECT_EQ(read.offset, 2U);
    const ScanRegion gray_region{0, 7, gray.size(), 4, 4 * width, 40, 0.8};
    EXPECT_EQ(in_wider_pixels(gray.data(), gray.size(), gray_region, ScanOptions{}).format, 4);
}

// The longest run of a region's bytes that the regions kept leave it: before, between or
// after them, or none.
TEST(RegionRest, LargestUncoveredSpan) {
    const std::map<uint64_t, ScanRegion> kept{{1000, {1000, 7, 500, 4, 100, 5, 0.9}},
                                              {3000, {3000, 7, 500, 4, 100, 5, 0.9}}};
    struct Case {
        uint64_t offset, length, begin, end;
    };
    const Case cases[] = {
        {700, 1000, 700, 1000},   // before the first, the longer part
        {1200, 1000, 1500, 2200}, // after it
        {1200, 2000, 1500, 3000}, // between the two
        {2900, 1000, 3500, 3900}, // after the second
        {1100, 300, 1100, 1100},  // inside one: none
    };
    for (const Case &c : cases) {
        const ByteSpan span = largest_uncovered(kept, {c.offset, 7, c.length, 4, 100, 10, 0.5});
        EXPECT_EQ(span.begin, c.begin) << c.offset;
        EXPECT_EQ(span.end, c.end) << c.offset;
    }
}

// A gray picture with plain lower rows, a few random bytes and a picture in 32 bits whose
// region, at its own width, ran back across those plain rows, which the gray one claims: what
// is left of it is found again where the 32-bit picture lies. Nothing is left when the rest
// reads worse than the region did, or holds only random bytes.
TEST(RegionRest, FoundAgainInTheBytesLeftToIt) {
    std::vector<uint8_t> file = random_bytes(3000, 51);
    std::vector<uint8_t> first = gray_picture(200, 60);
    std::fill(first.begin() + 20 * 200, first.end(), uint8_t{200});
    file.insert(file.end(), first.begin(), first.end());
    const std::vector<uint8_t> between = random_bytes(300, 52);
    file.insert(file.end(), between.begin(), between.end());
    const size_t second_at = file.size();
    const std::vector<uint8_t> second = as_xrgb(gray_picture(120, 50));
    file.insert(file.end(), second.begin(), second.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 53);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::map<uint64_t, ScanRegion> kept{{3000, {3000, 7, 12000, 4, 200, 60, 0.92}}};
    const uint64_t row = 480;
    const ScanRegion grown{6740, 7, 32640, 8, 120, 68, 0.7};
    ScanRegion rest{};
    ASSERT_TRUE(rest_of_region(kept, file.data(), file.size(), 16, 0.4, grown, rest));
    EXPECT_EQ(rest.format, 8);
    EXPECT_EQ(rest.width, 120U);
    EXPECT_LE(distance(rest.offset, second_at), static_cast<long>(row));
    EXPECT_LE(distance(rest.offset + rest.length, second_at + second.size()),
              static_cast<long>(row));
    EXPECT_EQ((rest.offset - grown.offset) % 4, 0U); // its pixels keep their phase
    EXPECT_GE(rest.score, grown.score);
    ScanRegion unchanged = grown;
    ScanRegion better = grown;
    better.score = 0.99;
    EXPECT_FALSE(rest_of_region(kept, file.data(), file.size(), 16, 0.4, better, unchanged));
    EXPECT_EQ(unchanged.offset, grown.offset);
    const ScanRegion over_random{6740, 7, 8560, 8, 120, 17, 0.5};
    EXPECT_FALSE(rest_of_region(kept, file.data(), file.size(), 16, 0.4, over_random, unchanged));
}

// A gray screenshot in 24 bits, its plain areas and lines of marks the same in all three
// channels, whose region ran on over the first rows of the 8-bit picture after it, which
// claims them: its rows match one row on barely better than a pixel off, as such a
// screenshot's do, but code in fewer bits at its width than a pixel either side, and what is
// left of it is found again.
TEST(RegionRest, GrayScreenshotInTrueColourFoundAgain) {
    constexpr uint32_t WIDTH = 120;
    constexpr uint32_t HEIGHT = 60;
    std::vector<uint8_t> gray(size_t{WIDTH} * HEIGHT, 236);
    std::mt19937 generator(57);
    std::vector<uint8_t> marks(HEIGHT); // the shade of each row's dashes
    for (uint8_t &mark : marks) {
        mark = static_cast<uint8_t>(60 + generator() % 90);
    }
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            uint8_t &level = gray[size_t{y} * WIDTH + x];
            if (x < 6 || x >= WIDTH - 6 || y % 12 == 0) {
                level = 180;
            } else if (y % 12 > 3 && y % 12 < 9 && x > 10 && x < 90 &&
                       (x + 5 * (y / 12)) / 9 % 3 == 0) {
                level = marks[y / 12];
            }
        }
    }
    std::vector<uint8_t> file = random_bytes(3000, 58);
    const size_t shot_at = file.size();
    for (const uint8_t level : gray) {
        file.insert(file.end(), {level, level, level});
    }
    const std::vector<uint8_t> between = random_bytes(300, 60);
    file.insert(file.end(), between.begin(), between.end());
    const size_t picture_at = file.size();
    const std::vector<uint8_t> picture = gray_picture(200, 60);
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 59);
    file.insert(file.end(), tail.begin(), tail.end());
    const uint64_t row = WIDTH * 3;
    const std::map<uint64_t, ScanRegion> kept{
        {picture_at, {picture_at, 7, picture.size(), 4, 200, 60, 0.92}}};
    const ScanRegion grown{shot_at, 7, row * (HEIGHT + 5), 7, WIDTH, HEIGHT + 5, 0.6};
    ScanRegion rest{};
    ASSERT_TRUE(rest_of_region(kept, file.data(), file.size(), 16, 0.4, grown, rest));
    EXPECT_EQ(rest.format, 7);
    EXPECT_EQ(rest.width, WIDTH);
    EXPECT_LE(distance(rest.offset, shot_at), static_cast<long>(row));
    EXPECT_LE(distance(rest.offset + rest.length, picture_at - between.size()),
              static_cast<long>(row));
}

// A gray picture after a few rows of slowly rising 16-bit numbers, which follow a dark
// neighbour that a region at the picture's width ran back into. The neighbour's unlike bytes
// widen the whole's scale, so that the whole scored above the picture's own rows read alone:
// the rest is kept, measured on the whole's scale, and without the rows of numbers, whose
// bytes of unlike weight differ from their neighbours more than a picture's pixels do.
TEST(RegionRest, PictureAfterRisingNumbersBesideAnUnlikeNeighbour) {
    std::vector<uint8_t> file = random_bytes(2000, 61);
    const size_t neighbour_at = file.size();
    std::vector<uint8_t> neighbour = gray_picture(160, 40);
    for (uint8_t &level : neighbour) {
        level = static_cast<uint8_t>(level / 8);
    }
    file.insert(file.end(), neighbour.begin(), neighbour.end());
    const size_t numbers_at = file.size();
    std::mt19937 generator(63);
    uint16_t number = 0;
    for (size_t k = 0; k < 5 * 128 / 2; ++k) {
        number = static_cast<uint16_t>(number + generator() % 4);
        file.push_back(static_cast<uint8_t>(number & 0xFF));
        file.push_back(static_cast<uint8_t>(number >> 8));
    }
    const size_t picture_at = file.size();
    const std::vector<uint8_t> picture = gray_picture(128, 60);
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> tail = random_bytes(2000, 62);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::map<uint64_t, ScanRegion> kept{
        {neighbour_at, {neighbour_at, 7, neighbour.size(), 4, 160, 40, 0.9}}};
    const uint64_t grown_at = numbers_at - 20 * 128;
    ScanRegion grown{grown_at, 7, picture_at + picture.size() - grown_at, 4, 128, 0, 0.0};
    grown.rows = grown.length / 128;
    grown.score = 0.88;
    ScanRegion rest{};
    ASSERT_TRUE(rest_of_region(kept, file.data(), file.size(), 16, 0.4, grown, rest));
    EXPECT_EQ(rest.offset, picture_at);
    EXPECT_EQ(rest.offset + rest.length, picture_at + picture.size());
    EXPECT_LT(rest.score, grown.score);
}

// A table of slowly rising 32-bit numbers below 65536, as an archive's index holds.
std::vector<uint8_t> rising_words(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes;
    uint32_t value = 0;
    for (size_t k = 0; k < count; ++k) {
        value += generator() % 64;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    return bytes;
}

// Read as 32-bit pixels, such a table has two bytes of every pixel zero; pictures have at most
// their unused byte the same throughout, and dark pixels dark in every channel.
TEST(NumberFields, TwoBytesOfEveryPixelZero) {
    const std::vector<uint8_t> table = rising_words(1900, 3);
    const std::vector<uint8_t> picture = as_xrgb(gray_picture(64, 40));
    std::vector<uint8_t> on_black = as_xrgb(gray_picture(64, 40));
    std::fill(on_black.begin(), on_black.begin() + static_cast<long>(on_black.size() * 3 / 4), 0);
    struct Case {
        const std::vector<uint8_t> *bytes;
        uint64_t offset;
        uint16_t format;
        bool numbers;
    };
    const Case cases[] = {
        {&table, 0, 8, true},
        {&table, 2, 8, true},     // the high bytes of one number and the low ones of the next
        {&table, 0, 7, false},    // 24-bit pixels are not read so
        {&picture, 0, 8, false},  // only the unused byte the same throughout
        {&on_black, 0, 8, false}, // black pixels zero in every byte
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(testing::Message() << "format " << one.format << ", from byte " << one.offset
                                        << " of " << one.bytes->size());
        const ScanRegion region{one.offset, 7,  one.bytes->size() - one.offset, one.format, 16,
                                16,         0.5};
        EXPECT_EQ(holds_short_number_fields(one.bytes->data(), one.bytes->size(), region),
                  one.numbers);
    }
}

// Their rows may match one row on as a picture's do, but the table is no picture.
TEST(Scanner, NoPictureInATableOfShortNumbers) {
    for (const unsigned seed : {21U, 33U, 76U}) { // tables that read as a picture so
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::vector<uint8_t> file = random_bytes(3000, 100 + seed);
        const std::vector<uint8_t> table = rising_words(1900, seed);
        file.resize(file.size() + seed % 4); // the numbers at every phase of the pixels
        file.insert(file.end(), table.begin(), table.end());
        const std::vector<uint8_t> tail = random_bytes(3000, 200 + seed);
        file.insert(file.end(), tail.begin(), tail.end());
        EXPECT_TRUE(scan_on_one_thread(file).empty());
    }
}

// How far a stretch's rows may be followed: to the nearest noise block at or beyond either end,
// that block included, within the reach it had.
TEST(NoiseBounds, NearestNoiseBlocksEitherSide) {
    std::vector<BlockClass> classes(20, BlockClass{0x1FF, 0, 0, 0, false});
    for (const size_t k : {2, 3, 12}) {
        classes[k].noise = true;
    }
    const size_t block = SCAN_BLOCK_BYTES;
    struct Case {
        size_t begin, end, reach_begin, reach_end, bounded_begin, bounded_end;
    };
    const Case cases[] = {
        {5 * block, 9 * block, 0, SIZE_MAX, 3 * block, 13 * block},           // noise beyond both
        {3 * block, 12 * block + 10, 0, SIZE_MAX, 3 * block, 13 * block},     // its own end blocks
        {5 * block, 9 * block, 4 * block, 11 * block, 4 * block, 11 * block}, // none within reach
        {13 * block, 18 * block, 0, SIZE_MAX, 12 * block, SIZE_MAX},          // none after it
    };
    for (const Case &c : cases) {
        Stretch stretch = part_of_stretch(classes, c.begin, c.end);
        stretch.reach_begin = c.reach_begin;
        stretch.reach_end = c.reach_end;
        const Stretch bounded = within_noise_bounds(classes, stretch);
        EXPECT_EQ(bounded.reach_begin, c.bounded_begin) << c.begin;
        EXPECT_EQ(bounded.reach_end, c.bounded_end) << c.begin;
        EXPECT_EQ(bounded.begin, c.begin);
        EXPECT_EQ(bounded.end, c.end);
    }
}

// Rows of 1024 bytes, four blocks each, from block 4: whole rows at either end whose blocks read
// as noise, three in four of them at least, are left out; a row with half its blocks noise,
// and rows inside, are kept.
TEST(NoiseBounds, RowsOfNoiseAtEitherEndLeftOut) {
    const size_t block = SCAN_BLOCK_BYTES;
    const ScanRegion region{4 * block, 7, 10 * 1024, 4, 1024, 10, 0.6};
    struct Case {
        std::string name;
        std::vector<size_t> noise; // blocks
        uint64_t offset, rows;
    };
    const Case cases[] = {
        {"none", {}, 4 * block, 10},
        {"the last row", {40, 41, 42, 43}, 4 * block, 9},
        {"the last row but one block", {40, 41, 43}, 4 * block, 9},
        {"half the last row", {40, 43}, 4 * block, 10},
        {"the first two rows", {4, 5, 6, 7, 8, 9, 10, 11}, 12 * block, 8},
        {"a row inside", {20, 21, 22, 23}, 4 * block, 10},
    };
    for (const Case &one : cases) {
        std::vector<BlockClass> classes(50, BlockClass{0x1FF, 0, 0, 0, false});
        for (const size_t k : one.noise) {
            classes[k].noise = true;
        }
        const ScanRegion kept = without_noise_rows(classes, region);
        EXPECT_EQ(kept.offset, one.offset) << one.name;
        EXPECT_EQ(kept.rows, one.rows) << one.name;
        EXPECT_EQ(kept.length, one.rows * 1024) << one.name;
    }
}

// Little-endian 32-bit numbers rising by small random steps, as a table of offsets has.
std::vector<uint8_t> slowly_rising_offsets(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes;
    uint32_t value = 0;
    for (size_t k = 0; k < count; ++k) {
        value += generator() % 4;
        for (unsigned byte = 0; byte < 4; ++byte) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * byte)));
        }
    }
    return bytes;
}

// Two small 1-bit pictures either side of a table of rising numbers (a few random bytes before
// it), which reads smooth in 32 bits over more blocks than the pictures read smooth in 1 bit:
// the stretch of the three is read in the table's formats only and gives nothing, and the
// pictures' runs of blocks, looked at on their own, give the pictures.
TEST(Scanner, SmallPicturesBesideATableThatOutvotesThem) {
    std::vector<uint8_t> file = random_bytes(3000, 71);
    const size_t first_at = file.size();
    const std::vector<uint8_t> first = discs_one_bit(160, 75);
    file.insert(file.end(), first.begin(), first.end());
    const std::vector<uint8_t> text = random_bytes(200, 74);
    file.insert(file.end(), text.begin(), text.end());
    const std::vector<uint8_t> table = slowly_rising_offsets(3000, 72);
    file.insert(file.end(), table.begin(), table.end());
    const size_t second_at = file.size();
    const std::vector<uint8_t> second = discs_one_bit(240, 75);
    file.insert(file.end(), second.begin(), second.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 73);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    for (const auto &[at, size, width] :
         {std::tuple{first_at, first.size(), 160U}, {second_at, second.size(), 240U}}) {
        const auto found = std::find_if(regions.begin(), regions.end(), [&](const ScanRegion &one) {
            return one.format == 0 && one.width == width;
        });
        ASSERT_NE(found, regions.end()) << width;
        EXPECT_LE(distance(found->offset, at), static_cast<long>(width / 8)) << width;
        EXPECT_LE(distance(found->offset + found->length, at + size), static_cast<long>(width / 8))
            << width;
    }
}

// Soft waves of gray under a plain band, the top rows of the picture.
std::vector<uint8_t> waves_under_plain_rows(uint32_t width, uint32_t height, uint32_t plain_rows) {
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double level = 128 + 100 * std::sin(x / 40.0) * std::cos(y / 40.0);
            pixels.push_back(y < plain_rows ? 200 : static_cast<uint8_t>(level));
        }
    }
    return pixels;
}

// A picture in 32 bits, a few random bytes and a smooth 16-bit picture with plain top rows:
// the first one's rows, followed past the random bytes, match in the second one's plain rows
// and smooth waves too, at any width, and so weakly that the reading as a whole did not
// stand; within the random bytes, a block of noise, its rows are strong.
TEST(Scanner, APictureWhoseRowsRunOnAcrossNoiseIntoAnother) {
    std::vector<uint8_t> file = random_bytes(3000, 61);
    const size_t first_at = file.size();
    const std::vector<uint8_t> first = as_xrgb(gray_picture(120, 40));
    file.insert(file.end(), first.begin(), first.end());
    const std::vector<uint8_t> between = random_bytes(300, 62);
    file.insert(file.end(), between.begin(), between.end());
    const std::vector<uint8_t> second = as_1555(waves_under_plain_rows(560, 100, 30));
    file.insert(file.end(), second.begin(), second.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 63);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    const auto found = std::find_if(regions.begin(), regions.end(), [](const ScanRegion &one) {
        return one.format == 8 && one.width == 120;
    });
    ASSERT_NE(found, regions.end());
    EXPECT_LE(distance(found->offset, first_at), 480);
    EXPECT_LE(distance(found->offset + found->length, first_at + first.size()), 480);
}

// The levels of a gray screenshot: rows of short dark words on a light ground.
std::vector<uint8_t> gray_screenshot_levels(uint32_t width, uint32_t height) {
    std::vector<uint8_t> levels(size_t{width} * height, 230);
    std::mt19937 generator(9);
    for (uint32_t line = 4; line + 8 < height; line += 11) {
        for (uint32_t x = 6; x + 20 < width;) {
            const uint32_t word = 4 + generator() % 11;
            for (uint32_t y = line; y < line + 6; ++y) {
                for (uint32_t dot = x; dot < x + word; ++dot) {
                    if (generator() % 10 < 7) {
                        levels[size_t{y} * width + dot] =
                            static_cast<uint8_t>(30 + generator() % 60);
                    }
                }
            }
            x += word + 3 + generator() % 6;
        }
    }
    return levels;
}

// The longest run of such words, at either phase, when its low bytes vary; a black area or a
// run of one value is none.
TEST(ShortWords, LongestRunOfATable) {
    std::vector<uint8_t> bytes = random_bytes(1001, 4);
    const std::vector<uint8_t> table = small_words(400, 5);
    bytes.insert(bytes.end(), table.begin(), table.end());
    const std::vector<uint8_t> tail = random_bytes(1000, 6);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    ByteSpan run{};
    ASSERT_TRUE(longest_short_word_run(bytes.data(), 0, bytes.size(), 512, run));
    EXPECT_LE(distance(run.begin, 1001), 2);
    EXPECT_LE(distance(run.end, 1001 + table.size()), 2);
    EXPECT_FALSE(longest_short_word_run(bytes.data(), 0, bytes.size(), 1024, run)); // too short
    const std::vector<uint8_t> black(2000, 0);
    EXPECT_FALSE(longest_short_word_run(black.data(), 0, black.size(), 512, run));
    std::vector<uint8_t> one_value(2000, 0);
    for (size_t at = 0; at < one_value.size(); at += 2) {
        one_value[at] = 7;
    }
    EXPECT_FALSE(longest_short_word_run(one_value.data(), 0, one_value.size(), 512, run));
    // 32-bit numbers below 256: as 16-bit words half of them are zero.
    std::vector<uint8_t> wide = random_bytes(998, 7);
    std::mt19937 generator(8);
    for (size_t k = 0; k < 300; ++k) {
        wide.insert(wide.end(), {static_cast<uint8_t>(1 + generator() % 99), 0, 0, 0});
    }
    const std::vector<uint8_t> more = random_bytes(1000, 9);
    wide.insert(wide.end(), more.begin(), more.end());
    ASSERT_TRUE(longest_short_word_run(wide.data(), 0, wide.size(), 512, run));
    EXPECT_LE(distance(run.begin, 998), 4);
    EXPECT_LE(distance(run.end, 998 + 1200), 4);
    // Zeros after the table are padding, not the table: the run without them is one.
    std::vector<uint8_t> padded = table;
    padded.insert(padded.end(), 2400, 0);
    ASSERT_TRUE(longest_short_word_run(padded.data(), 0, padded.size(), 512, run));
    EXPECT_EQ(run.begin, 0U);
    EXPECT_LE(distance(run.end, table.size()), 2);
}

// Two pictures of one reading with such a table between them: read in 32 bits the table is a
// dark, busy area whose rows match about as well as the pictures' own, and a region ran on
// across it from one picture into the other.
TEST(Scanner, PicturesAcrossATableOfSmallWordsStayTwo) {
    std::vector<uint8_t> file = random_bytes(3000, 31);
    const size_t first_at = file.size();
    const std::vector<uint8_t> picture = as_xrgb(gray_picture(120, 40));
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> table = small_words(700, 32);
    file.insert(file.end(), table.begin(), table.end());
    const size_t second_at = file.size();
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 33);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 2U);
    const size_t row_bytes = 480;
    for (const auto &[region, at] : {std::pair{regions[0], first_at}, {regions[1], second_at}}) {
        EXPECT_EQ(region.format, 8);
        EXPECT_EQ(region.width, 120U);
        EXPECT_LE(distance(region.offset, at), row_bytes);
        EXPECT_LE(distance(region.offset + region.length, at + picture.size()), row_bytes);
    }
}

// A region that ran on across such a table from a picture of another reading into a 32-bit one
// is split there, and its part before the table read as its own bytes favour.
TEST(ScanRegionFilter, SplitAtATableOfSmallWordsEachPartInItsReading) {
    const std::vector<uint8_t> first = as_gray4(gray_screenshot_levels(400, 70));
    const std::vector<uint8_t> table = small_words(1400, 32);
    const std::vector<uint8_t> second = as_xrgb(gray_picture(159, 100));
    std::vector<uint8_t> bytes = first;
    bytes.insert(bytes.end(), table.begin(), table.end());
    const size_t second_at = bytes.size();
    bytes.insert(bytes.end(), second.begin(), second.end());
    const ScanRegion across{0, 7, bytes.size(), 8, 159, bytes.size() / 636, 0.8};
    const std::vector<ScanRegion> parts =
        split_at_short_words(bytes.data(), bytes.size(), across, ScanOptions{});
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_EQ(parts[0].format, 2);
    EXPECT_EQ(parts[0].width, 400U);
    EXPECT_EQ(parts[0].offset, 0U);
    EXPECT_LE(distance(parts[0].length, first.size()), 200);
    EXPECT_EQ(parts[1].format, 8);
    EXPECT_EQ(parts[1].width, 159U);
    EXPECT_LE(distance(parts[1].offset, second_at), 4);
    EXPECT_EQ(parts[1].offset + parts[1].length, bytes.size());
}

// A part that stands in the region's reading keeps it against a reading in rows of another
// length that codes it only a little better: the data beside a table (zeros, records) with a
// picture after it codes alike in many readings, and read again at a narrow width it would
// claim the picture after it, whose own reading scores less.
TEST(ScanRegionFilter, APartThatStandsKeepsItsReading) {
    std::vector<uint8_t> bytes = as_gray4(gray_picture(560, 60));
    const std::vector<uint8_t> table = small_words(800, 3);
    bytes.insert(bytes.end(), table.begin(), table.end());
    const size_t after_at = bytes.size();
    bytes.insert(bytes.end(), 2400, 0);
    for (unsigned record = 0; record < 440; ++record) {
        bytes.insert(bytes.end(),
                     {255, static_cast<uint8_t>(record % 7 == 0 ? 158 : 128), 195, 254});
    }
    const std::vector<uint8_t> picture = as_gray2(gray_picture(102, 140));
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    const ScanRegion across{0, 7, bytes.size(), 3, 560, bytes.size() * 2 / 560, 0.8};
    const std::vector<ScanRegion> parts =
        split_at_short_words(bytes.data(), bytes.size(), across, ScanOptions{});
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_EQ(parts[0].offset, 0U);
    EXPECT_EQ(parts[0].width, 560U);
    EXPECT_EQ(parts[1].offset, after_at);
    EXPECT_EQ(parts[1].format, 3);
    EXPECT_EQ(parts[1].width, 560U);
}

TEST(Scanner, NothingInDataWithoutRows) {
    const std::vector<uint8_t> noise = random_bytes(200000, 7);
    const std::vector<uint8_t> zeros(100000, 0);
    EXPECT_TRUE(scan_bytes(noise.data(), noise.size(), ScanOptions{}, nullptr).empty());
    EXPECT_TRUE(scan_bytes(zeros.data(), zeros.size(), ScanOptions{}, nullptr).empty());
    EXPECT_TRUE(scan_bytes(nullptr, 0, ScanOptions{}, nullptr).empty());
}

} // namespace

// An icon of 32 x 32 pixels on white, as a desktop's small icons are: a dark ring round a
// mid-gray disc with a light spot.
std::vector<uint8_t> ring_icon() {
    const uint32_t side = 32;
    std::vector<uint8_t> pixels(size_t{side} * side, 255);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const double r = std::hypot(x - 15.5, y - 15.5);
            const double spot = std::hypot(x - 11.0, y - 11.0);
            uint8_t &pixel = pixels[size_t{y} * side + x];
            if (r < 13) {
                pixel = spot < 4 ? 230 : 140;
            } else if (r < 15) {
                pixel = 30;
            }
        }
    }
    return pixels;
}

// An icon of 256 bytes in 2 bits among random bytes fills half a block of the first pass,
// whose other half makes the block read rough in every format: the pieces of those blocks that
// read smooth are looked at on their own, and the icon is found.
TEST(Scanner, ASmallIconInPixelsNarrowerThanAByte) {
    std::vector<uint8_t> file = random_bytes(3000, 21);
    const size_t icon_at = file.size();
    const std::vector<uint8_t> icon = as_gray2(ring_icon());
    file.insert(file.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 22);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 1);
    EXPECT_EQ(regions[0].width, 32U);
    EXPECT_LE(distance(regions[0].offset, icon_at), 8);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, icon_at + icon.size()), 8);
}

// What a region found in a stretch too short for the first pass must be to stand as a small
// picture: in 2 bits, 32 pixels (8 bytes) a row, found in a stretch whose regions may reach
// bytes 1000 to 3000 of a file of 4000.
TEST(SmallStretches, WhatStandsAsASmallPicture) {
    std::vector<uint8_t> file = random_bytes(4000, 23);
    const std::vector<uint8_t> icon = as_gray2(ring_icon());
    std::copy(icon.begin(), icon.end(), file.begin() + 2000);
    std::fill(file.begin() + 1400, file.begin() + 1656, 0);    // zeros
    std::fill(file.begin() + 2400, file.begin() + 2656, 0xFF); // all set
    std::fill(file.begin() + 2700, file.begin() + 2956, 0xFF); // all set
    std::fill(file.begin() + 2800, file.begin() + 2820, 0x0F); // but 20
    Stretch stretch{};
    stretch.reach_begin = 1000;
    stretch.reach_end = 3000;
    const struct {
        uint64_t offset, length, rows;
        uint32_t width;
        bool stands;
    } cases[] = {
        {2000, 256, 32, 32, true},    // the icon
        {1990, 276, 34, 32, true},    // the icon and a row of the bytes around it
        {1400, 256, 32, 32, false},   // zeros
        {2400, 256, 32, 32, false},   // no byte but all set
        {2700, 256, 32, 32, false},   // 20 bytes of 256 mixed, too few
        {1200, 1152, 144, 32, false}, // too tall for its width
        {2000, 256, 4, 256, false},   // too wide for its rows
        {1000, 256, 32, 32, false},   // runs up to the start of its reach
        {2744, 256, 32, 32, false},   // runs up to the end of its reach
        {1100, 2100, 32, 512, false}, // too long
    };
    for (const auto &c : cases) {
        const ScanRegion region{c.offset, 7, c.length, 1, c.width, c.rows, 0.8};
        EXPECT_EQ(stands_as_small_picture(file.data(), file.size(), region, stretch), c.stands)
            << "at " << c.offset << " +" << c.length << ", width " << c.width;
    }
}

// A drawing of a few marks on white in 1 bit (a row of small arrows) holds fewer than a tenth
// of mixed bytes, all in the rows of its marks: it stands when those are a quarter of its rows
// or more, not when its marks are a smudge of a few rows, as on a plain area of a picture.
TEST(SmallStretches, AFewMarksOnAPlainGround) {
    const struct {
        uint64_t first_row, marked_rows, marks_a_row;
        bool stands;
    } cases[] = {
        {11, 10, 2, true},  // 20 bytes of 256 mixed, in 10 rows of 32
        {11, 16, 1, true},  // 16, in half the rows
        {12, 6, 3, false},  // 18 bytes, in 6 rows
        {12, 3, 7, false},  // 21 bytes, in 3 rows
        {11, 10, 0, false}, // no mark
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> file = random_bytes(4000, 24);
        std::fill(file.begin() + 2000, file.begin() + 2256, 0xFF);
        for (uint64_t row = c.first_row; row < c.first_row + c.marked_rows; ++row) {
            for (uint64_t k = 0; k < c.marks_a_row; ++k) {
                file[2000 + row * 8 + 2 + k] = 0xE7;
            }
        }
        Stretch stretch{};
        stretch.reach_begin = 1000;
        stretch.reach_end = 3000;
        const ScanRegion region{2000, 7, 256, 0, 64, 32, 0.8};
        EXPECT_EQ(stands_as_small_picture(file.data(), file.size(), region, stretch), c.stands)
            << c.marked_rows << " rows of " << c.marks_a_row;
    }
}

// A strip of a few small dark arrows on white, as a toolkit's expander arrows, 104 x 33 in
// 8-bit gray: two pointing right, two down, each seven pixels across, black with a gray tip and
// edge, the second of each pair hollow.
std::vector<uint8_t> expander_arrows() {
    const uint32_t width = 104;
    std::vector<uint8_t> pixels(size_t{width} * 33, 255);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t left = 11 + 24 * k;
        for (uint32_t along = 0; along < 4; ++along) {
            for (uint32_t across = 0; across < 7 - 2 * along; ++across) {
                const bool edge = along == 3 || across == 0 || across == 6 - 2 * along;
                const uint32_t x = k < 2 ? left + along : left + along + across;
                const uint32_t y = k < 2 ? 13 + along + across : 13 + along;
                const uint8_t ink = (k % 2 == 1 && !edge) ? 255 : 0;
                pixels[size_t{y} * width + x] = along == 3 ? 150 : ink;
            }
        }
    }
    return pixels;
}

// The arrows in 2 bits between random bytes, found in a small stretch: their white and black
// pixels read as pairs of bits about as well, or better, but at twice their width the picture
// is too wide for its rows to be a small picture, and it is kept in its own pixels.
TEST(SmallStretches, KeptInItsOwnPixelsWhenHalvesAreTooWide) {
    std::vector<uint8_t> file = random_bytes(3000, 25);
    const std::vector<uint8_t> arrows = as_gray2(expander_arrows());
    file.insert(file.end(), arrows.begin(), arrows.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 26);
    file.insert(file.end(), tail.begin(), tail.end());
    const ScanOptions options;
    const ScanRegion region{3000, 7, arrows.size(), 1, 104, 33, 0.6};
    const std::vector<ScanRegion> filtered =
        without_false_regions(file.data(), file.size(), {region}, options);
    ASSERT_EQ(filtered.size(), 1U);
    EXPECT_EQ(filtered[0].format, 0); // the arrows' pixels as bits, 208 a row
    const std::vector<ScanRegion> kept =
        small_regions_kept(file.data(), file.size(), {region}, options);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept[0].format, 1);
    EXPECT_EQ(kept[0].width, 104U);
}

// A dark sprite of 24 x 32 pixels with a black foot, as a game's bonus item is: a gray edge and
// a light frame round a dark face with a gray arrow in its top 17 rows, and 15 rows of black
// below.
std::vector<uint8_t> dark_sprite() {
    const uint32_t width = 24;
    std::vector<uint8_t> pixels(size_t{width} * 32, 0);
    for (uint32_t y = 0; y < 17; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool frame = (y == 1 || y == 15) ? x >= 1 && x <= 22 : x == 1 || x == 22;
            const bool arrow = y >= 5 && y <= 10 && x >= 4 + (y > 7 ? y - 7 : 7 - y) && x < 19;
            uint8_t level = 48;
            if (frame) {
                level = 255;
            } else if (arrow) {
                level = static_cast<uint8_t>(100 + 12 * (x % 7));
            } else if (y == 0 || y == 16 || x == 0 || x == 23) {
                level = 80;
            }
            pixels[size_t{y} * width + x] = level;
        }
    }
    return pixels;
}

// The sprite in 2 bits, 6 bytes a row, between random bytes: its black foot is no part of what
// the rows match on, yet the region ends where the sprite's own rows do, at the end of the
// zeros.
TEST(Scanner, ASmallDarkSpriteWithItsBlackFoot) {
    std::vector<uint8_t> file = random_bytes(3000, 24);
    const size_t sprite_at = file.size();
    const std::vector<uint8_t> sprite = as_gray2(dark_sprite());
    file.insert(file.end(), sprite.begin(), sprite.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 25);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].width, 24U);
    EXPECT_EQ(regions[0].format, 1);
    EXPECT_LE(distance(regions[0].offset, sprite_at), 6);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, sprite_at + sprite.size()), 6);
}

// Where the black rows of a small picture of 4 bytes a row (16 pixels of 2 bits) are taken
// in: random bytes around 64 bytes of picture and runs of zeros after or before them, in a
// stretch whose regions may reach bytes 1000 to 3000, and never past those bounds.
TEST(SmallStretches, BlackRowsTakenIn) {
    const struct {
        uint64_t zeros_at, zeros, offset, length;
        uint8_t bit;
        uint64_t taken_offset, taken_length;
    } cases[] = {
        {2064, 40, 2000, 66, 7, 2000, 104},  // ends in zeros: on to their end, whole rows
        {2064, 40, 2000, 64, 7, 2000, 64},   // ends in picture: left as it is
        {2064, 400, 2000, 68, 7, 2000, 68},  // zeros go on further than it may reach
        {2064, 940, 2000, 68, 7, 2000, 68},  // up to the end of its reach
        {1960, 40, 1962, 102, 7, 1960, 104}, // begins in zeros: back to their start
        {1960, 40, 1962, 102, 3, 1962, 102}, // not at a byte's first bit
        {1001, 5, 1003, 60, 7, 1003, 60},    // whole rows would begin before its reach
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> file = random_bytes(4000, 26);
        std::replace(file.begin(), file.end(), uint8_t{0}, uint8_t{1});
        std::fill_n(file.begin() + static_cast<long>(c.zeros_at), c.zeros, 0);
        Stretch stretch{};
        stretch.reach_begin = 1000;
        stretch.reach_end = 3000;
        ScanRegion region{c.offset, c.bit, c.length, 1, 16, c.length / 4, 0.5};
        with_black_rows(file.data(), file.size(), stretch, region);
        EXPECT_EQ(region.offset, c.taken_offset) << "zeros at " << c.zeros_at;
        EXPECT_EQ(region.length, c.taken_length) << "zeros at " << c.zeros_at;
    }
}

// A face of 24 x 24 pixels drawn in thin gray lines on white, as a desktop's emote icons are:
// nearly all its pixels white, its rows match one row on only a little better than two of its
// pixels drawn apart, which are white too.
std::vector<uint8_t> line_face() {
    const uint32_t side = 24;
    std::vector<uint8_t> pixels(size_t{side} * side, 255);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const double r = std::hypot(x - 11.5, y - 11.5);
            const bool eye = y == 9 && (x == 8 || x == 9 || x == 14 || x == 15);
            const bool mouth = y == 15 && x >= 9 && x <= 14;
            if (std::abs(r - 10) < 0.7 || eye || mouth) {
                pixels[size_t{y} * side + x] = static_cast<uint8_t>(90 + 7 * ((x + y) % 5));
            }
        }
    }
    return pixels;
}

// The face in 4 bits, 288 bytes, between random bytes: its score is below what a region needs
// elsewhere, but a small picture standing on its own among data is found with it, to within
// two rows.
TEST(Scanner, AFaceInThinLinesOnWhite) {
    std::vector<uint8_t> file = random_bytes(3000, 27);
    const size_t icon_at = file.size();
    const std::vector<uint8_t> icon = as_gray4(line_face());
    file.insert(file.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 28);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].width, 24U);
    EXPECT_EQ(format_bits(regions[0].format), 4U);
    EXPECT_LE(distance(regions[0].offset, icon_at), 24);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, icon_at + icon.size()), 24);
    EXPECT_LT(regions[0].score, 0.4);
}

// A small stretch's regions reach as far as the regions found either side of it, and no more
// than so many bytes past its ends.
TEST(SmallStretches, ReachCutToTheNearerBound) {
    const struct {
        size_t begin, end, reach_begin, reach_end, reach_bytes, near_begin, near_end;
    } cases[] = {
        {5000, 5400, 0, SIZE_MAX, 1024, 3976, 6424},    // nothing found either side
        {5000, 5400, 4500, 5900, 1024, 4500, 5900},     // regions found nearer
        {5000, 5400, 4500, SIZE_MAX, 4096, 4500, 9496}, // one nearer
        {600, 900, 0, SIZE_MAX, 1024, 0, 1924},         // the start of the file nearer
    };
    for (const auto &c : cases) {
        Stretch stretch{};
        stretch.begin = c.begin;
        stretch.end = c.end;
        stretch.reach_begin = c.reach_begin;
        stretch.reach_end = c.reach_end;
        const Stretch near = within_reach(stretch, c.reach_bytes);
        EXPECT_EQ(near.reach_begin, c.near_begin) << c.begin << " reach " << c.reach_bytes;
        EXPECT_EQ(near.reach_end, c.near_end) << c.begin << " reach " << c.reach_bytes;
        EXPECT_EQ(near.begin, c.begin);
        EXPECT_EQ(near.end, c.end);
    }
}

// The formats narrower than a byte in which two cells of bytes read smooth are those the first
// pass's measure of their bytes as one block gives when it measures them (not noise), whatever
// the bytes: pictures, text, zeros.
TEST(BlockSmoothness, NarrowCellsSideBySideAsOneBlock) {
    std::vector<uint8_t> bytes = as_gray2(ring_icon());
    const std::vector<uint8_t> face = as_gray4(line_face());
    bytes.insert(bytes.end(), face.begin(), face.end());
    const std::vector<uint8_t> noise = random_bytes(256, 29);
    bytes.insert(bytes.end(), noise.begin(), noise.end());
    bytes.insert(bytes.end(), 64, 0);
    for (const char c : std::string("the width of a row of the picture, in pixels\n")) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    size_t compared = 0;
    for (size_t at = 0; at + 64 <= bytes.size(); at += 8) {
        for (const size_t half : {size_t{16}, size_t{32}}) {
            const NarrowCell before = measure_narrow_cell(bytes.data() + at, half);
            const NarrowCell after = measure_narrow_cell(bytes.data() + at + half, half);
            const BlockSmoothness block = measure_block(bytes.data() + at, 2 * half);
            if (block.noise) {
                continue; // no format measured
            }
            EXPECT_EQ(narrow_smooth_formats(before, after, 0x0F), smooth_formats(block, 0x0F))
                << "at " << at << ", halves of " << half;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100U);
}

// A game's bonus item in 1 bit, 24 x 32 pixels, 3 bytes a row: a frame round an arrow and 14
// black rows below, after a table of rising counts. Over its few rows its frame's rows line up
// four rows apart as well as one, and the width finder ranks 96 pixels first, a picture of 8
// rows; 24 is tried too, and the sprite is found at its own width, with its black foot.
TEST(Scanner, ASmallSpriteAtItsOwnWidthNotAMultiple) {
    const uint32_t rows[] = {0x7ffffe, 0xffffff, 0xffffff, 0xe00007, 0xe00307, 0xe00387,
                             0xe003c7, 0xefffe7, 0xeffff7, 0xeffff7, 0xefffe7, 0xe003c7,
                             0xe00187, 0xe00007, 0xe00007, 0xffffff, 0xffffff, 0x7ffffe};
    std::vector<uint8_t> sprite;
    for (const uint32_t row : rows) {
        sprite.insert(sprite.end(), {static_cast<uint8_t>(row >> 16),
                                     static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(row)});
    }
    sprite.insert(sprite.end(), 14 * 3, 0);
    // Random bytes, then a table of rising 32-bit counts, as the data before it.
    std::vector<uint8_t> file = random_bytes(3000, 30);
    std::mt19937 steps(32);
    for (uint32_t count = 2400; file.size() < 4000; count += steps() % 4) {
        file.insert(file.end(),
                    {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0, 0});
    }
    const size_t sprite_at = file.size();
    file.insert(file.end(), sprite.begin(), sprite.end());
    const std::vector<uint8_t> tail = random_bytes(3000, 31);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 0);
    EXPECT_EQ(regions[0].width, 24U);
    EXPECT_LE(distance(regions[0].offset, sprite_at), 3);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, sprite_at + sprite.size()), 3);
}
