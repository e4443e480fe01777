#include "widths/width_finder.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "render/converters.h"
#include "render/pixel_formats.h"
#include "widths/byte_grid.h"
#include "widths/lag_correlation.h"
#include "widths/pixel_signal.h"

#include "support/row_variants.h"

namespace {

// ---- Synthetic pictures, written the way the viewer reads them -----------------------------

struct Rgb {
    uint8_t red, green, blue;
};

// A picture of soft random shapes (random levels on a coarse grid, blended between the grid
// points) with hard edges where the levels jump, and a little noise, so that no two rows are
// the same and nothing in it repeats.
std::vector<Rgb> make_picture(uint32_t width, uint32_t height, uint32_t seed, uint32_t cell = 11) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 255);
    std::uniform_int_distribution<int> noise(-1, 1);
    const uint32_t grid_width = width / cell + 2;
    const uint32_t grid_height = height / cell + 2;
    std::vector<double> grid(static_cast<size_t>(grid_width) * grid_height * 3);
    for (double &value : grid) {
        value = level(random);
    }
    const auto at = [&](uint32_t gx, uint32_t gy, unsigned channel) {
        return grid[(static_cast<size_t>(gy) * grid_width + gx) * 3 + channel];
    };
    std::vector<Rgb> picture(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t gx = x / cell;
            const uint32_t gy = y / cell;
            const double fx = static_cast<double>(x % cell) / cell;
            const double fy = static_cast<double>(y % cell) / cell;
            uint8_t channels[3];
            for (unsigned c = 0; c < 3; ++c) {
                const double top = at(gx, gy, c) * (1 - fx) + at(gx + 1, gy, c) * fx;
                const double bottom = at(gx, gy + 1, c) * (1 - fx) + at(gx + 1, gy + 1, c) * fx;
                const double value = top * (1 - fy) + bottom * fy + noise(random);
                channels[c] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
            }
            picture[static_cast<size_t>(y) * width + x] = {channels[0], channels[1], channels[2]};
        }
    }
    return picture;
}

// A made-up screenshot: a light background with boxes of random colours and rows of dark
// dots like lines of small text. Read as the other 16-bit format it is nearly as smooth.
std::vector<Rgb> make_screenshot(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    const auto below = [&](uint32_t limit) { return static_cast<uint32_t>(random() % limit); };
    std::vector<Rgb> picture(static_cast<size_t>(width) * height, Rgb{238, 238, 236});
    for (int box = 0; box < 12; ++box) {
        const uint32_t left = below(width);
        const uint32_t top = below(height);
        const uint32_t right = std::min(width, left + 5 + below(60));
        const uint32_t bottom = std::min(height, top + 3 + below(20));
        const Rgb colour{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                         static_cast<uint8_t>(random())};
        for (uint32_t y = top; y < bottom; ++y) {
            std::fill_n(picture.begin() + y * width + left, right - left, colour);
        }
    }
    for (uint32_t y = 4; y < height; y += 9) {
        for (uint32_t x = 3; x + 3 < width; ++x) {
            if (below(3) == 0) {
                picture[static_cast<size_t>(y) * width + x] = {46, 52, 54};
            }
        }
    }
    return picture;
}

uint8_t gray_of(Rgb pixel) {
    return static_cast<uint8_t>((299 * pixel.red + 587 * pixel.green + 114 * pixel.blue) / 1000);
}

// Packs fields of `bits` bits in the order the viewer's cursor visits them from start_bit.
void put_field(std::vector<uint8_t> &bytes, uint32_t &byte_pos, uint8_t &bit_pos, unsigned bits,
               bool swapped, unsigned value) {
    unsigned shift = bit_pos - bit_pos % bits;
    if (swapped) {
        shift = 4 - shift;
    }
    if (byte_pos >= bytes.size()) {
        bytes.push_back(0);
    }
    bytes[byte_pos] = static_cast<uint8_t>(bytes[byte_pos] | (value << shift));
    if (bit_pos >= bits) {
        bit_pos = static_cast<uint8_t>(bit_pos - bits);
    } else {
        ++byte_pos;
        bit_pos = static_cast<uint8_t>(bit_pos + 8 - bits);
    }
}

// The pixels in format, rows with no gap, from start_bit of the first byte.
std::vector<uint8_t> encode(const std::vector<Rgb> &picture, uint16_t format, uint8_t start_bit) {
    std::vector<uint8_t> bytes;
    uint32_t byte_pos = 0;
    uint8_t bit_pos = start_bit;
    for (const Rgb pixel : picture) {
        const unsigned gray = gray_of(pixel);
        const unsigned r = pixel.red;
        const unsigned g = pixel.green;
        const unsigned b = pixel.blue;
        switch (format) {
        case 0:
            put_field(bytes, byte_pos, bit_pos, 1, false, gray >= 128 ? 1 : 0);
            break;
        case 1:
            put_field(bytes, byte_pos, bit_pos, 2, false, gray >> 6);
            break;
        case 2:
        case 3:
            put_field(bytes, byte_pos, bit_pos, 4, format == 3, gray >> 4);
            break;
        case 4:
            bytes.push_back(static_cast<uint8_t>(gray));
            break;
        case 5:
        case 6: {
            const unsigned word = format == 5 ? ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
                                              : ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            bytes.push_back(static_cast<uint8_t>(word & 0xFF));
            bytes.push_back(static_cast<uint8_t>(word >> 8));
            break;
        }
        case 7:
            bytes.insert(bytes.end(), {pixel.red, pixel.green, pixel.blue});
            break;
        default:
            bytes.insert(bytes.end(), {pixel.blue, pixel.green, pixel.red, 0xFF});
            break;
        }
    }
    return bytes;
}

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

std::vector<WidthCandidate> rank(const std::vector<uint8_t> &bytes, uint16_t mask, uint8_t bit = 7,
                                 size_t top = 5, uint32_t min_width = 2,
                                 uint32_t max_width = 4096) {
    return rank_widths(
        WidthQuery{bytes.data(), bytes.size(), bit, mask, min_width, max_width, top});
}

uint16_t only(uint16_t format) {
    return static_cast<uint16_t>(1U << format);
}

// ---- The width ------------------------------------------------------------------------------

TEST(RankWidths, FindsTheWidthInEveryFormatNotItsMultiples) {
    struct Case {
        uint16_t format;
        uint32_t width;
        uint8_t start_bit;
    };
    // Odd widths, so that no row starts on a byte in the narrow formats, and start bits inside
    // a field.
    const Case cases[] = {{0, 301, 3}, {1, 157, 6}, {2, 211, 5}, {3, 211, 2}, {4, 173, 7},
                          {5, 131, 7}, {6, 131, 7}, {7, 97, 7},  {8, 89, 7}};
    for (const Case &test : cases) {
        SCOPED_TRACE(format_names[test.format]);
        const std::vector<Rgb> picture = make_picture(test.width, 60, test.format);
        const std::vector<uint8_t> bytes = encode(picture, test.format, test.start_bit);
        const std::vector<WidthCandidate> ranked = rank(bytes, only(test.format), test.start_bit);
        ASSERT_FALSE(ranked.empty());
        EXPECT_EQ(ranked[0].format, test.format);
        EXPECT_EQ(ranked[0].width, test.width);
        EXPECT_GT(ranked[0].score, 0.0);
        EXPECT_LE(ranked[0].score, 1.0);
    }
}

TEST(RankWidths, FindsThePictureBetweenOtherData) {
    const std::vector<uint8_t> picture = encode(make_picture(150, 80, 3), 4, 7);
    std::vector<uint8_t> bytes = random_bytes(3000, 1);
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    bytes.insert(bytes.end(), 4000, 0);
    EXPECT_EQ(rank(bytes, only(4)).at(0).width, 150U);
}

// Symbol records of machine code, 24 bytes each: a name offset, a kind and zeros. Their fields
// repeat at the record's size better than a small picture's rows line up, and at every
// multiple of it; the multiples by primes, which no divisor rule takes for multiples, must not
// crowd the picture's width out of the list.
std::vector<uint8_t> symbol_records(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    uint32_t name = 0x1000;
    for (size_t record = 0; record < count; ++record) {
        name += 8 + random() % 40;
        const uint8_t fields[24] = {
            static_cast<uint8_t>(name), static_cast<uint8_t>(name >> 8), 0, 0, 0x12, 0};
        bytes.insert(bytes.end(), fields, fields + 24);
    }
    return bytes;
}

TEST(RankWidths, ASmallPictureBesideATableOfRecordsKeepsItsWidthAmongTheFirstThree) {
    std::vector<uint8_t> bytes(300, 0);
    const std::vector<uint8_t> picture = encode(make_picture(32, 32, 5, 5), 4, 7);
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> records = symbol_records(120, 2);
    bytes.insert(bytes.end(), records.begin(), records.end());
    const std::vector<WidthCandidate> ranked = rank(bytes, only(4), 7, 3);
    EXPECT_TRUE(std::any_of(ranked.begin(), ranked.end(),
                            [](const WidthCandidate &one) { return one.width == 32; }));
}

// A picture between two tables of such records: the best width is the record's or one of its
// multiples, and the widths beside its multiples, which line up by the record's pattern, must
// not crowd out the picture's own width.
TEST(RankWidths, APictureBetweenTablesOfRecordsKeepsItsWidthAmongTheFirstThree) {
    struct Case {
        uint16_t format;
        uint32_t width, seed;
    };
    // The narrow formats too, where the records' 24 bytes are whole words of pixels.
    const Case cases[] = {{4, 60, 1}, {4, 97, 2},  {4, 150, 3}, {7, 37, 1},
                          {0, 61, 2}, {1, 150, 1}, {2, 97, 1},  {3, 97, 2}};
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << test.width << " in " << format_names[test.format]);
        std::vector<uint8_t> bytes = symbol_records(300, test.seed);
        const std::vector<uint8_t> picture =
            encode(make_picture(test.width, 24, test.seed + 5), test.format, 7);
        bytes.insert(bytes.end(), picture.begin(), picture.end());
        const std::vector<uint8_t> more = symbol_records(200, test.seed + 9);
        bytes.insert(bytes.end(), more.begin(), more.end());
        const std::vector<WidthCandidate> ranked = rank(bytes, only(test.format), 7, 3);
        EXPECT_TRUE(std::any_of(ranked.begin(), ranked.end(), [&](const WidthCandidate &one) {
            return one.width == test.width;
        }));
    }
}

TEST(RankWidths, RowsPaddedToALongerStrideGiveTheStride) {
    // 100 pixels of 24 bits and 60 bytes of padding: a stride of 120 pixels.
    const std::vector<Rgb> picture = make_picture(100, 50, 4);
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < 50; ++y) {
        const std::vector<Rgb> row(picture.begin() + y * 100, picture.begin() + (y + 1) * 100);
        const std::vector<uint8_t> encoded = encode(row, 7, 7);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        bytes.insert(bytes.end(), 60, 0);
    }
    EXPECT_EQ(rank(bytes, only(7)).at(0).width, 120U);
}

TEST(RankWidths, AllFormatsNameTheFormatOfAColourPicture) {
    const std::vector<uint8_t> bytes = encode(make_picture(120, 70, 5), 7, 7);
    const WidthCandidate best = rank(bytes, WIDTH_ALL_FORMATS).at(0);
    EXPECT_EQ(best.format, 7);
    EXPECT_EQ(best.width, 120U);
}

TEST(RankWidths, AllFormatsTellTheTwo16BitFormatsOfAScreenshotApart) {
    // Light gray is all ones in the top bits of RGB 565, and its other bits fall into fields
    // of XRGB 1555 that change as gently; the unused top bit of 1555 stays 0.
    for (const uint16_t format : {uint16_t{5}, uint16_t{6}}) {
        for (const uint32_t width : {97U, 200U}) {
            SCOPED_TRACE(testing::Message() << format_names[format] << ", " << width);
            const std::vector<uint8_t> bytes =
                encode(make_screenshot(width, 80, width * 7 + format), format, 7);
            const WidthCandidate best = rank(bytes, WIDTH_ALL_FORMATS).at(0);
            EXPECT_EQ(best.format, format);
            EXPECT_EQ(best.width, width);
            // Weighing the formats orders them; it does not take the first one's score down.
            EXPECT_GT(best.score, 0.5 * rank(bytes, uint16_t(1U << format)).at(0).score);
        }
    }
}

TEST(RankWidths, AllFormatsReadAGrayScreenshotInGrayNotInSixteenBits) {
    // Two gray pixels read as one 16-bit pixel line up at half the width as well, and the
    // light background is as flat there; but told from their neighbours, the bits of two gray
    // levels in one pixel's channels cost more than the levels do.
    for (const uint32_t width : {120U, 200U}) {
        SCOPED_TRACE(width);
        std::vector<uint8_t> bytes = random_bytes(1000, 8);
        const std::vector<uint8_t> encoded =
            encode(make_screenshot(width, 70, width * 3 + 4), 4, 7);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        const WidthCandidate best = rank(bytes, WIDTH_ALL_FORMATS).at(0);
        EXPECT_EQ(best.format, 4);
        EXPECT_EQ(best.width, width);
        EXPECT_GT(best.score, 0.5 * rank(bytes, uint16_t{1U << 4}).at(0).score);
    }
}

// A made-up screenshot with its colours faded towards gray, as in many icons and screenshots.
std::vector<Rgb> faded_screenshot(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<Rgb> picture = make_screenshot(width, height, seed);
    for (Rgb &pixel : picture) {
        const int gray = gray_of(pixel);
        const auto fade = [gray](uint8_t level) {
            return static_cast<uint8_t>(gray + (level - gray) / 8);
        };
        pixel = {fade(pixel.red), fade(pixel.green), fade(pixel.blue)};
    }
    return picture;
}

// The picture in format between random bytes, 600 on either side.
std::vector<uint8_t> between_random_bytes(const std::vector<Rgb> &picture, uint16_t format,
                                          uint32_t seed) {
    std::vector<uint8_t> bytes = random_bytes(600, seed);
    const std::vector<uint8_t> encoded = encode(picture, format, 7);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    const std::vector<uint8_t> after = random_bytes(600, seed + 9);
    bytes.insert(bytes.end(), after.begin(), after.end());
    return bytes;
}

TEST(RankWidths, AllFormatsReadANearlyGrayPictureIn24BitsNotAsGrayAtThreeTimesTheWidth) {
    // Read a byte at a time, each channel is told from the one before it in the same pixel
    // about as cheaply as in 24 bits; what tells is the grid of 3-byte pixels in the bytes.
    struct Case {
        uint32_t width, seed;
    };
    for (const Case c : {Case{24, 2}, Case{32, 2}, Case{48, 1}, Case{48, 2}}) {
        SCOPED_TRACE(testing::Message() << c.width << ", seed " << c.seed);
        const std::vector<uint8_t> bytes =
            between_random_bytes(faded_screenshot(c.width, c.width, c.seed), 7, c.seed);
        const WidthCandidate best = rank(bytes, WIDTH_ALL_FORMATS).at(0);
        EXPECT_EQ(best.format, 7);
        EXPECT_EQ(best.width, c.width);
    }
}

TEST(RankWidths, AllFormatsReadASmallNarrowPictureInItsFormatNotInAWiderOne) {
    // Over all the blocks that line up at any format's best width the wider reading codes
    // more cheaply; over the blocks that line up at the picture's own stride its own format
    // does. The first cases are read in the next wider format at half the width (the same
    // stride); the others in a wider format whose best width's rows are two of the picture's,
    // or one of a short stride in the bytes around it.
    struct Case {
        uint16_t format;
        bool screenshot;
        uint32_t width, seed;
    };
    for (const Case c : {Case{1, true, 24, 4}, Case{2, true, 24, 4}, Case{3, true, 24, 4},
                         Case{0, false, 100, 3}, Case{0, false, 64, 4}, Case{1, true, 24, 2},
                         Case{1, true, 32, 2}, Case{0, true, 32, 5}, Case{0, false, 24, 3}}) {
        SCOPED_TRACE(testing::Message() << format_names[c.format] << ", " << c.width);
        const std::vector<Rgb> picture =
            c.screenshot ? make_screenshot(c.width, 40, c.seed) : make_picture(c.width, 40, c.seed);
        const std::vector<uint8_t> bytes = between_random_bytes(picture, c.format, c.seed);
        const WidthCandidate best = rank(bytes, WIDTH_ALL_FORMATS).at(0);
        EXPECT_EQ(best.format, c.format);
        EXPECT_EQ(best.width, c.width);
    }
}

TEST(RankWidths, AllFormatsReadAGrayScreenshotInGrayNotAsColourAtAThirdOfTheWidth) {
    // Three gray pixels read as one 24-bit pixel line up at a third of the width; but the
    // bytes show no grid of 3-byte pixels.
    const std::vector<uint8_t> bytes = between_random_bytes(make_screenshot(99, 60, 1), 4, 1);
    const WidthCandidate best = rank(bytes, WIDTH_ALL_FORMATS).at(0);
    EXPECT_EQ(best.format, 4);
    EXPECT_EQ(best.width, 99U);
}

TEST(RankWidths, AllFormatsReadASmall16BitScreenshotIn16BitsNotIn32BitsAtHalfTheWidth) {
    // Two 16-bit pixels read as one 32-bit pixel code more cheaply than the 16-bit ones here;
    // but the bytes of the two halves of those 4-byte pixels are alike.
    const std::vector<uint8_t> bytes = between_random_bytes(make_screenshot(20, 20, 3), 6, 3);
    const WidthCandidate best = rank(bytes, WIDTH_ALL_FORMATS).at(0);
    EXPECT_EQ(best.format, 6);
    EXPECT_EQ(best.width, 20U);
}

// Frames of an animation stacked one above the other line up at the frame's size in bytes,
// better than the rows do when the frames are alike; tiles side by side (bricks, glyphs) that
// share an outline line up at the tile's width within each row. Either way the answer is the
// width of the rows.
std::vector<Rgb> stacked_frames(uint32_t width, uint32_t height, uint32_t frames) {
    // Fine shapes, so that rows a few apart are unlike, as in a textured sprite.
    const std::vector<Rgb> frame = make_picture(width, height, 7, 3);
    std::mt19937 random(8);
    std::uniform_int_distribution<int> noise(-1, 1);
    std::vector<Rgb> stack;
    for (uint32_t f = 0; f < frames; ++f) {
        for (const Rgb pixel : frame) {
            const auto vary = [&](uint8_t level) {
                return static_cast<uint8_t>(std::clamp(level + noise(random), 0, 255));
            };
            stack.push_back({vary(pixel.red), vary(pixel.green), vary(pixel.blue)});
        }
    }
    return stack;
}

std::vector<Rgb> tiles_side_by_side(uint32_t tile, uint32_t height, uint32_t tiles) {
    std::vector<Rgb> strip(static_cast<size_t>(tile) * tiles * height);
    for (uint32_t t = 0; t < tiles; ++t) {
        const std::vector<Rgb> inside = make_picture(tile, height, 20 + t);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < tile; ++x) {
                const bool outline = x < 2 || x >= tile - 2 || y < 2 || y >= height - 2;
                strip[(static_cast<size_t>(y) * tiles + t) * tile + x] =
                    outline ? Rgb{250, 250, 250} : inside[static_cast<size_t>(y) * tile + x];
            }
        }
    }
    return strip;
}

TEST(RankWidths, FramesAboveOneAnotherAndTilesSideBySideGiveTheRowWidth) {
    struct Case {
        const char *name;
        std::vector<Rgb> picture;
        uint32_t width;
    };
    const Case cases[] = {{"stack", stacked_frames(40, 20, 8), 40},
                          {"tiles", tiles_side_by_side(40, 20, 21), 840}};
    for (const Case &test : cases) {
        for (const uint16_t format : {uint16_t{4}, uint16_t{7}}) {
            SCOPED_TRACE(testing::Message() << test.name << " in " << format_names[format]);
            std::vector<uint8_t> bytes = random_bytes(2000, 5);
            const std::vector<uint8_t> encoded = encode(test.picture, format, 7);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
            EXPECT_EQ(rank(bytes, only(format)).at(0).width, test.width);
        }
    }
}

// Readings the bytes alone cannot tell apart. Frames of a strip side by side, alike in their
// outline and unlike inside (the icons of a sheet), line up at the frame's width better than
// at the strip's row. A texture whose content runs diagonally lines up a pixel short of its
// width better than at it. The list then offers both readings.
std::vector<Rgb> strip_of_icons(uint32_t frame, uint32_t height, uint32_t frames) {
    std::vector<Rgb> strip(static_cast<size_t>(frame) * frames * height, Rgb{230, 230, 230});
    const auto dark = [](uint8_t level) { return static_cast<uint8_t>(level * 3 / 4); };
    for (uint32_t f = 0; f < frames; ++f) {
        const std::vector<Rgb> inside = make_picture(frame, height, 40 + f, 5);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < frame; ++x) {
                const double dx = (x + 0.5 - frame / 2.0) / (frame / 2.0 - 1);
                const double dy = (y + 0.5 - height / 2.0) / (height / 2.0 - 1);
                const Rgb pixel = inside[static_cast<size_t>(y) * frame + x];
                if (dx * dx + dy * dy <= 1.0) {
                    strip[(static_cast<size_t>(y) * frames + f) * frame + x] = {
                        dark(pixel.red), dark(pixel.green), dark(pixel.blue)};
                }
            }
        }
    }
    return strip;
}

// Random levels every two steps, blended between.
std::vector<double> soft_line(uint32_t length, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<double> knots(length / 2 + 2);
    for (double &knot : knots) {
        knot = random() % 256;
    }
    std::vector<double> line(length);
    for (uint32_t i = 0; i < length; ++i) {
        line[i] = (i % 2 == 0) ? knots[i / 2] : 0.5 * (knots[i / 2] + knots[i / 2 + 1]);
    }
    return line;
}

// Mostly the same along each diagonal running down to the left, partly the same down each
// column.
std::vector<Rgb> diagonal_texture(uint32_t width, uint32_t height) {
    const std::vector<double> along = soft_line(width + height, 50);
    const std::vector<double> down = soft_line(width, 51);
    std::vector<Rgb> picture(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto level = static_cast<uint8_t>(0.55 * along[x + y] + 0.45 * down[x]);
            picture[static_cast<size_t>(y) * width + x] = {level, level, level};
        }
    }
    return picture;
}

TEST(RankWidths, OffersBothReadingsOfAStripOrADiagonalTextureAmongTheFirstThree) {
    struct Case {
        const char *name;
        std::vector<Rgb> picture;
        uint32_t lined_up, width; // what lines up best, and the true width
    };
    const Case cases[] = {{"strip", strip_of_icons(40, 20, 16), 40, 640},
                          {"diagonal", diagonal_texture(160, 60), 159, 160}};
    for (const Case &test : cases) {
        for (const uint16_t format : {uint16_t{2}, uint16_t{4}, uint16_t{7}}) {
            SCOPED_TRACE(testing::Message() << test.name << " in " << format_names[format]);
            std::vector<uint8_t> bytes = random_bytes(2000, 5);
            const std::vector<uint8_t> encoded = encode(test.picture, format, 7);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
            std::vector<uint32_t> widths;
            for (const WidthCandidate &candidate : rank(bytes, only(format), 7, 3)) {
                widths.push_back(candidate.width);
            }
            EXPECT_NE(std::find(widths.begin(), widths.end(), test.lined_up), widths.end());
            EXPECT_NE(std::find(widths.begin(), widths.end(), test.width), widths.end());
        }
    }
}

// A strip whose frames are alike every `period` frames (an animation's cycle), with a little
// noise: besides the frame's width, the multiple of `period` frames lines up as well as the
// strip's row and takes the place after the best. The row still stands out by its diagonal
// neighbours among the frame's multiples, and is offered after it.
std::vector<Rgb> strip_alike_every(uint32_t frames, uint32_t period) {
    constexpr uint32_t frame = 40;
    constexpr uint32_t height = 20;
    std::vector<Rgb> strip(static_cast<size_t>(frame) * frames * height, Rgb{230, 230, 230});
    std::mt19937 random(frames + period);
    const auto dim = [&](uint8_t level, int noise) {
        return static_cast<uint8_t>(std::clamp(level * 3 / 4 + noise, 0, 255));
    };
    for (uint32_t f = 0; f < frames; ++f) {
        const std::vector<Rgb> inside = make_picture(frame, height, 40 + f % period, 5);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < frame; ++x) {
                const double dx = (x + 0.5 - frame / 2.0) / (frame / 2.0 - 1);
                const double dy = (y + 0.5 - height / 2.0) / (height / 2.0 - 1);
                const Rgb pixel = inside[static_cast<size_t>(y) * frame + x];
                const int noise = static_cast<int>(random() % 9) - 4;
                if (dx * dx + dy * dy <= 1.0) {
                    strip[(static_cast<size_t>(y) * frames + f) * frame + x] = {
                        dim(pixel.red, noise), dim(pixel.green, noise), dim(pixel.blue, noise)};
                }
            }
        }
    }
    return strip;
}

TEST(RankWidths, OffersTheRowOfAStripWhoseFramesAreAlikeEveryFewFrames) {
    struct Case {
        uint32_t frames, period;
        uint16_t format;
    };
    const Case cases[] = {{16, 2, 4}, {16, 2, 8}, {24, 3, 4}, {24, 3, 7}};
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << test.frames << " frames alike every " << test.period
                                        << " in " << format_names[test.format]);
        std::vector<uint8_t> bytes = random_bytes(2000, 5);
        const std::vector<uint8_t> encoded =
            encode(strip_alike_every(test.frames, test.period), test.format, 7);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        std::vector<uint32_t> widths;
        for (const WidthCandidate &candidate : rank(bytes, only(test.format), 7, 3)) {
            widths.push_back(candidate.width);
        }
        EXPECT_NE(std::find(widths.begin(), widths.end(), 40U), widths.end());
        EXPECT_NE(std::find(widths.begin(), widths.end(), 40U * test.frames), widths.end());
    }
}

// Light specks on dark, one pixel each, along diagonals running down to the left: the rows
// line up exactly a pixel short of the width, with nothing at the width itself or a pixel
// further, so neither side is singled out and both neighbours are offered.
std::vector<Rgb> speck_texture(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<bool> along(width + height);
    for (size_t i = 0; i < along.size(); ++i) {
        along[i] = random() % 12 == 0;
    }
    std::vector<Rgb> picture(static_cast<size_t>(width) * height, Rgb{20, 20, 20});
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (along[x + y]) {
                picture[static_cast<size_t>(y) * width + x] = {230, 230, 230};
            }
        }
    }
    return picture;
}

TEST(RankWidths, OffersBothNeighboursOfAWidthWhereSpecksLineUp) {
    for (const uint16_t format : {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
        SCOPED_TRACE(format_names[format]);
        std::vector<uint8_t> bytes = random_bytes(2000, 5);
        const std::vector<uint8_t> encoded = encode(speck_texture(160, 60, 172), format, 7);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        const std::vector<uint8_t> after = random_bytes(2000, 6);
        bytes.insert(bytes.end(), after.begin(), after.end());
        std::vector<uint32_t> widths;
        for (const WidthCandidate &candidate : rank(bytes, only(format), 7, 3)) {
            widths.push_back(candidate.width);
        }
        ASSERT_EQ(widths.size(), 3U);
        EXPECT_EQ(widths[0], 159U);
        EXPECT_NE(std::find(widths.begin(), widths.end(), 160U), widths.end());
        EXPECT_NE(std::find(widths.begin(), widths.end(), 158U), widths.end());
        // Asked for two, the list keeps to two.
        EXPECT_EQ(rank(bytes, only(format), 7, 2).size(), 2U);
    }
}

// Three pictures in 1 bit between random bytes. A far multiple of the best width where a few
// of its rows' edges happen to line up stands out from the multiples beside it, but scores far
// below the best: it does not take the place after the best from another picture's width.
TEST(RankWidths, AWeaklyRelatedReadingLeavesTheSecondPlaceToAnotherPicture) {
    struct Case {
        uint32_t seed, width; // the pictures' and filler's seed, and the width to be listed
    };
    for (const Case test : {Case{6, 72}, Case{19, 64}, Case{33, 72}}) {
        SCOPED_TRACE(testing::Message() << "seed " << test.seed);
        std::vector<uint8_t> bytes = random_bytes(1500, test.seed);
        for (const std::vector<Rgb> &picture :
             {make_picture(50, 48, test.seed), make_picture(64, 30, test.seed + 10),
              make_picture(72, 24, test.seed + 20)}) {
            const std::vector<uint8_t> encoded = encode(picture, 0, 7);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
            const std::vector<uint8_t> gap = random_bytes(1500, test.seed + 30);
            bytes.insert(bytes.end(), gap.begin(), gap.end());
        }
        std::vector<uint32_t> widths;
        for (const WidthCandidate &candidate : rank(bytes, only(0), 7, 3)) {
            widths.push_back(candidate.width);
        }
        EXPECT_NE(std::find(widths.begin(), widths.end(), test.width), widths.end());
    }
}

// Text: glyphs of strokes one or two pixels thick, light on dark, in cells side by side. Its
// stretches are as rough as random bytes but made of two levels, and in 1 bit of a few of the
// patterns that four pixels side by side can make.
std::vector<Rgb> text_strip(uint32_t cells, uint32_t cell, uint32_t height) {
    std::mt19937 random(11);
    std::vector<Rgb> strip(static_cast<size_t>(cells) * cell * height, Rgb{0, 0, 0});
    const auto light = [&](uint32_t x, uint32_t y) {
        strip[static_cast<size_t>(y) * cells * cell + x] = Rgb{255, 255, 255};
    };
    for (uint32_t c = 0; c < cells; ++c) {
        const uint32_t left = c * cell + 1 + random() % 2;
        const uint32_t right = c * cell + cell - 2 - random() % 2;
        const uint32_t bar = 2 + random() % (height - 4);
        for (uint32_t y = 1; y + 1 < height; ++y) {
            if (random() % 4 != 0) {
                light(left, y);
            }
            if (random() % 3 == 0) {
                light(right, y);
            }
        }
        for (uint32_t x = left; x <= right; ++x) {
            light(x, bar);
        }
    }
    return strip;
}

TEST(RankWidths, FindsTextInTheNarrowFormatsBetweenRandomBytes) {
    struct Case {
        uint16_t format;
        uint32_t cells;
    };
    // In 1 bit a shorter strip, 288 bytes among 3000: its stretches, as rough as the random
    // bits', stand out only by the few patterns of four pixels they make.
    for (const Case c : {Case{0, 24}, Case{1, 48}, Case{2, 48}}) {
        SCOPED_TRACE(format_names[c.format]);
        std::vector<uint8_t> bytes = random_bytes(1500, 6);
        const std::vector<uint8_t> encoded = encode(text_strip(c.cells, 8, 12), c.format, 7);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        const std::vector<uint8_t> after = random_bytes(1500, 7);
        bytes.insert(bytes.end(), after.begin(), after.end());
        EXPECT_EQ(rank(bytes, only(c.format)).at(0).width, c.cells * 8);
    }
}

// ---- The query's limits ---------------------------------------------------------------------

TEST(RankWidths, KeepsToTheQuerysLimits) {
    const std::vector<uint8_t> bytes = encode(make_picture(173, 40, 6), 4, 7);
    const std::vector<WidthCandidate> ranked = rank(bytes, only(4), 7, 3, 50, 400);
    ASSERT_EQ(ranked.size(), 3U);
    for (size_t i = 0; i < ranked.size(); ++i) {
        EXPECT_GE(ranked[i].width, 50U);
        EXPECT_LE(ranked[i].width, 400U);
        if (i > 0) {
            EXPECT_GE(ranked[i - 1].score, ranked[i].score);
        }
    }
    EXPECT_EQ(ranked[0].width, 173U);
    EXPECT_TRUE(rank(bytes, 0).empty());
}

TEST(RankWidths, ARegionShorterThanTwoRowsGivesNothing) {
    const std::vector<uint8_t> bytes = random_bytes(99, 2);
    // 99 bytes hold 49 pixels of 16 bits (and 792 of 1 bit): two rows of 25 do not fit.
    EXPECT_TRUE(rank(bytes, only(5), 7, 5, 25, 4096).empty());
    EXPECT_EQ(region_pixels(99, 7, 5), 49U);
    EXPECT_EQ(region_pixels(1, 3, 0), 4U);
    EXPECT_EQ(region_pixels(1, 3, 2), 1U);
    EXPECT_EQ(region_pixels(1, 6, 1), 4U);
}

TEST(RankWidths, FlatDataLinesUpNowhere) {
    const std::vector<uint8_t> zeros(10000, 0);
    EXPECT_TRUE(rank(zeros, WIDTH_ALL_FORMATS).empty());
}

// ---- The parts against plain definitions, in every instruction-set variant --------------------

TEST(PixelReader, MatchesTheViewersConvertersAtAwkwardSizesAndBits) {
    for_each_row_variant([] {
        const std::vector<uint8_t> bytes = random_bytes(203, 3);
        for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
            for (uint8_t bit = 0; bit <= 7; ++bit) {
                SCOPED_TRACE(testing::Message() << format_names[format] << " bit " << int(bit));
                PixelReader reader = pixel_reader_start(bytes.data(), bytes.size(), bit, format);
                const uint64_t total = reader.remaining;
                std::vector<uint32_t> fast(total);
                size_t done = 0;
                // Chunks of odd sizes, so that they end in the middle of bytes.
                for (size_t chunk = 1; done < total; chunk = chunk * 3 % 17 + 1) {
                    done += read_pixels(reader, fast.data() + done, chunk);
                }
                const ConvertPixelFn convert = find_convertpixel(32, format_codes[format]);
                uint32_t byte_pos = 0;
                uint8_t bit_pos = bit;
                for (size_t i = 0; i < total; ++i) {
                    uint32_t plain = 0;
                    convert(bytes.data() + byte_pos, &plain, byte_pos, bit_pos);
                    ASSERT_EQ(fast[i], plain) << "pixel " << i;
                }
                EXPECT_LE(byte_pos, bytes.size());
            }
        }
    });
}

TEST(LagCorrelation, EqualsTheDirectSums) {
    for_each_row_variant([] {
        std::mt19937 random(4);
        std::uniform_real_distribution<float> value(-1.0F, 1.0F);
        for (const size_t length : {1UL, 7UL, 64UL, 65UL, 300UL}) {
            SCOPED_TRACE(length);
            std::vector<float> samples(length);
            for (float &sample : samples) {
                sample = value(random);
            }
            const size_t block = 16;
            LagCorrelation state = lag_correlation_start(block);
            for (size_t start = 0; start < length; start += block) {
                lag_correlation_add(state, samples.data() + start, std::min(block, length - start));
            }
            const std::vector<double> sums = lag_correlation_finish(state);
            for (size_t lag = 0; lag < block; ++lag) {
                double direct = 0.0;
                for (size_t i = 0; i + lag < length; ++i) {
                    direct += static_cast<double>(samples[i]) * samples[i + lag];
                }
                EXPECT_NEAR(sums[lag], direct, 1e-3) << "lag " << lag;
            }
        }
    });
}

} // namespace

// The grid of pixels of several bytes, measured on the pictures alone, read at their own
// stride: the 24-bit ones show places of three bytes whether colourful or nearly gray, the gray
// ones of bytes do not; the 32-bit ones have the halves of four bytes unlike, the 16-bit ones
// alike.
TEST(ByteGrid, TellsPixelsOfThreeAndFourBytesFromGrayAndSixteenBitOnes) {
    struct Case {
        uint16_t format;
        bool faded;
        uint32_t seed;
    };
    for (const Case c :
         {Case{7, false, 1}, Case{7, true, 2}, Case{4, false, 3}, Case{4, true, 4},
          Case{8, false, 5}, Case{8, true, 6}, Case{5, false, 7}, Case{6, true, 8}}) {
        SCOPED_TRACE(testing::Message() << format_names[c.format] << ", seed " << c.seed);
        const uint32_t width = 90;
        const std::vector<Rgb> picture =
            c.faded ? faded_screenshot(width, 60, c.seed) : make_picture(width, 60, c.seed);
        const std::vector<uint8_t> bytes = encode(picture, c.format, 7);
        const uint64_t stride = width * (format_bits(c.format) / 8);
        const double three = grid_clearness(place_distances(bytes.data(), bytes.size(), stride, 3));
        const double four = halves_unlike(place_distances(bytes.data(), bytes.size(), stride, 4));
        if (c.format == 7) {
            EXPECT_GT(three, 1.9);
        } else if (c.format == 4) {
            EXPECT_LT(three, 1.3);
            EXPECT_LT(four, 0.5);
        } else if (c.format == 8) {
            EXPECT_GT(four, 0.5);
        } else {
            EXPECT_LT(four, 0.5);
        }
    }
}

TEST(ByteGrid, FillerAndFlatBytesShowNoGrid) {
    const std::vector<uint8_t> noise = random_bytes(20000, 11);
    EXPECT_LT(grid_clearness(place_distances(noise.data(), noise.size(), 300, 3)), 1.2);
    const std::vector<uint8_t> flat(20000, 7);
    EXPECT_EQ(grid_clearness(place_distances(flat.data(), flat.size(), 300, 3)), 0.0);
    EXPECT_EQ(halves_unlike(place_distances(flat.data(), flat.size(), 300, 4)), 0.0);
    // Shorter than a row and a half and a block: nothing summed.
    EXPECT_EQ(grid_clearness(place_distances(noise.data(), 400, 300, 3)), 0.0);
}
