// The scanner's pieces on small made-up data: the first pass's smoothness, the refinement's
// edges, the viewer's keys and the image names, and whole scans on one thread and on many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render/pixel_formats.h"
#include "scan/block_stats.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"
#include "scan/region_filter.h"
#include "scan/scan_export.h"
#include "scan/scan_report.h"
#include "scan/scanner.h"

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

TEST(Scanner, NothingInDataWithoutRows) {
    const std::vector<uint8_t> noise = random_bytes(200000, 7);
    const std::vector<uint8_t> zeros(100000, 0);
    EXPECT_TRUE(scan_bytes(noise.data(), noise.size(), ScanOptions{}, nullptr).empty());
    EXPECT_TRUE(scan_bytes(zeros.data(), zeros.size(), ScanOptions{}, nullptr).empty());
    EXPECT_TRUE(scan_bytes(nullptr, 0, ScanOptions{}, nullptr).empty());
}

} // namespace
