// The scanner's pieces on small made-up data: the first pass's smoothness, the refinement's
// edges, the viewer's keys and the image names, and whole scans on one thread and on many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "scan/bit_runs.h"
#include "scan/block_stats.h"
#include "scan/overlaps.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"
#include "scan/scan_export.h"
#include "scan/scan_report.h"
#include "scan/scanner.h"
#include "scan/small_pictures.h"

namespace {

std::vector<uint8_t> random_bytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &byte : bytes) {
        byte = static_cast<uint8_t>(generator());
    }
    return bytes;
}

// How far apart two offsets are.
long distance(uint64_t a, uint64_t b) {
    return std::abs(static_cast<long>(a) - static_cast<long>(b));
}

// The regions the scan finds in file with its default options, on one thread.
std::vector<ScanRegion> scan_on_one_thread(const std::vector<uint8_t> &file) {
    ScanOptions options;
    options.threads = 1;
    return scan_bytes(file.data(), file.size(), options, nullptr);
}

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
    std::vector<uint8_t> file = random_bytes(3000, 10);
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

// The score a region needs: small ones more, unless their pixels are of 4 bits or more and
// their rows of 16 pixels or more, as an icon's are.
TEST(SmallPictures, LeastScoreBySizeFormatAndWidth) {
    struct Case {
        uint16_t format;
        uint32_t width;
        uint64_t length;
        double least;
    };
    const Case cases[] = {
        {4, 24, 576, 0.4},   // a 24-pixel icon in 8-bit gray
        {2, 32, 512, 0.4},   // 32 pixels in 4-bit gray
        {6, 16, 512, 0.4},   // 16 pixels in RGB 565
        {8, 16, 3000, 0.4},  // 16 pixels in 32 bits
        {1, 64, 512, 0.7},   // 2-bit pixels: rows of a few bytes
        {0, 256, 3000, 0.5}, // 1-bit pixels
        {4, 12, 600, 0.7},   // rows of a few pixels
        {7, 8, 2000, 0.5},   // the same in 24 bits
        {0, 256, 8192, 0.4}, // large regions need the least
        {4, 10, 100000, 0.4},
    };
    for (const Case &one : cases) {
        const ScanRegion region{0, 7, one.length, one.format, one.width, 16, 0.5};
        SCOPED_TRACE(testing::Message() << "format " << one.format << ", width " << one.width
                                        << ", " << one.length << " bytes");
        EXPECT_DOUBLE_EQ(least_score(region, 0.4), one.least);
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
        const std::vector<uint8_t> tail = random_bytes(20000, 10);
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

TEST(Scanner, NothingInDataWithoutRows) {
    const std::vector<uint8_t> noise = random_bytes(200000, 7);
    const std::vector<uint8_t> zeros(100000, 0);
    EXPECT_TRUE(scan_bytes(noise.data(), noise.size(), ScanOptions{}, nullptr).empty());
    EXPECT_TRUE(scan_bytes(zeros.data(), zeros.size(), ScanOptions{}, nullptr).empty());
    EXPECT_TRUE(scan_bytes(nullptr, 0, ScanOptions{}, nullptr).empty());
}

} // namespace
