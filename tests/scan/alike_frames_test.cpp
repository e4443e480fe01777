// Strips of nearly alike frames read at one frame's width: the runs of alike rows they show,
// and the pictures that are tall and smooth, or whose rows repeat, that show none; and whole
// scans that find such a strip at its own width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "render/pixel_formats.h"
#include "scan/alike_frames.h"
#include "scan/pixel_units.h"
#include "scan/scan_fixtures.h"
#include "scan/scanner.h"
#include "scan/strip_width.h"

namespace {

constexpr uint32_t FRAME_WIDTH = 14;
constexpr uint32_t FRAMES = 4;

struct Rgb {
    uint8_t r, g, b;
};

// A strip of frames of a pulsing light, side by side, as a game's: a shaded rim and a green
// disc on black, with a brighter core that grows and shrinks from frame to frame, two black
// rows above and below. Its frames differ in their cores only.
std::vector<Rgb> pulsing_light(uint32_t frames, uint32_t height) {
    const uint32_t width = FRAME_WIDTH * frames;
    std::vector<Rgb> pixels(size_t{width} * height, Rgb{0, 0, 0});
    const double middle_y = (height - 1) / 2.0;
    for (uint32_t y = 2; y + 2 < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t frame = x / FRAME_WIDTH;
            const double dx = (x % FRAME_WIDTH) - (FRAME_WIDTH - 1) / 2.0;
            const double dy = (y - middle_y) * FRAME_WIDTH / (height - 4.0);
            const double radius = std::sqrt(dx * dx + dy * dy);
            const double core = 2 + (frame % 3 == 0 ? frame / 3 : frame % 3) * 0.6;
            const auto shade = static_cast<uint8_t>(20 * radius);
            Rgb &pixel = pixels[size_t{y} * width + x];
            if (radius < core) {
                pixel = {90, static_cast<uint8_t>(230 - shade / 2), 70};
            } else if (radius < 4.5) {
                pixel = {50, static_cast<uint8_t>(150 - shade / 4), 40};
            } else if (radius < 6.5) {
                pixel = {shade, static_cast<uint8_t>(shade - 10), static_cast<uint8_t>(shade / 2)};
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> as_gray(const std::vector<Rgb> &pixels) {
    std::vector<uint8_t> bytes;
    for (const Rgb &pixel : pixels) {
        bytes.push_back(static_cast<uint8_t>((pixel.r * 3 + pixel.g * 6 + pixel.b) / 10));
    }
    return bytes;
}

std::vector<uint8_t> as_rgb24(const std::vector<Rgb> &pixels) {
    std::vector<uint8_t> bytes;
    for (const Rgb &pixel : pixels) {
        bytes.insert(bytes.end(), {pixel.b, pixel.g, pixel.r});
    }
    return bytes;
}

// A gray picture width pixels wide, each of its rows repeated.
std::vector<uint8_t> rows_repeated(const std::vector<uint8_t> &gray, uint32_t width,
                                   unsigned times) {
    std::vector<uint8_t> repeated;
    for (size_t row = 0; row * width < gray.size(); ++row) {
        for (unsigned k = 0; k < times; ++k) {
            repeated.insert(repeated.end(), gray.begin() + static_cast<long>(row * width),
                            gray.begin() + static_cast<long>((row + 1) * width));
        }
    }
    return repeated;
}

// The gray levels moved by -1, 0 or 1 at random, as a picture dithered or smoothed after it
// was scaled up.
std::vector<uint8_t> dithered(std::vector<uint8_t> gray, unsigned seed) {
    std::mt19937 generator(seed);
    for (uint8_t &level : gray) {
        level =
            static_cast<uint8_t>(std::clamp(level + static_cast<int>(generator() % 3) - 1, 0, 255));
    }
    return gray;
}

// A tall gray picture: soft waves and hard edges, nothing that repeats along a row or down.
std::vector<uint8_t> waves(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double level = 120 + 60 * std::sin(x / 3.0 + y / 23.0) * std::cos(y / 7.0 - x / 5.0);
            if ((x / 5 + y / 11) % 3 == 0) {
                level += 50;
            }
            pixels[size_t{y} * width + x] = static_cast<uint8_t>(std::clamp(level, 0.0, 255.0));
        }
    }
    return pixels;
}

std::vector<uint8_t> gradient(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            pixels[size_t{y} * width + x] = static_cast<uint8_t>((x * 3 + y) % 256);
        }
    }
    return pixels;
}

// A dialog in 8-bit gray as a screenshot shows one, drawn at random from seed: white, a light box
// from a row near the top with a shaded edge either side, a few bands of rows stepping in shade
// (buttons, a bar) and lines of text marks.
std::vector<uint8_t> dialog(unsigned seed, uint32_t width, uint32_t height) {
    std::mt19937 generator(seed);
    const auto next = [&generator] { return static_cast<uint32_t>(generator()); };
    std::vector<uint8_t> pixels(size_t{width} * height, 255);
    const auto at = [&](uint32_t x, uint32_t y) -> uint8_t & {
        return pixels[size_t{y} * width + x];
    };
    const uint32_t top = next() % 30;
    const uint32_t left = 10 + next() % 20;
    const uint32_t right = width - 10 - next() % 20;
    for (uint32_t y = top; y < height; ++y) {
        std::fill_n(&at(left, y), right - left, uint8_t{236});
        for (uint32_t k = 0; k < 6; ++k) {
            at(left - 6 + k, y) = static_cast<uint8_t>(250 - 12 * k);
            at(right + k, y) = static_cast<uint8_t>(120 + 22 * k);
        }
    }
    const uint32_t bands = 1 + next() % 4;
    for (uint32_t band = 0; band < bands; ++band) {
        const uint32_t y0 = top + next() % (height - top);
        const uint32_t y1 = std::min(height, y0 + 4 + next() % 30);
        const uint32_t x0 = left + next() % (right - left);
        const uint32_t x1 = std::min(right, x0 + 10 + next() % (width / 2));
        const int level = 180 + static_cast<int>(next() % 60);
        const int step = static_cast<int>(next() % 5) - 2;
        for (uint32_t y = y0; y < y1; ++y) {
            const int shade = level + step * static_cast<int>(y - y0);
            std::fill_n(&at(x0, y), x1 - x0, static_cast<uint8_t>(std::clamp(shade, 0, 255)));
        }
    }
    const uint32_t lines = next() % 5;
    for (uint32_t line = 0; line < lines; ++line) {
        const uint32_t y0 = top + next() % (height - top);
        const uint32_t x0 = left + next() % (right - left);
        const uint32_t x1 = std::min(right, x0 + 20 + next() % 80);
        for (uint32_t y = y0; y < std::min(height, y0 + 10); ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                if (next() % 3 == 0) {
                    at(x, y) = static_cast<uint8_t>(60 + next() % 100);
                }
            }
        }
    }
    return pixels;
}

// A ruled page: plain rows and a dark line every few rows.
std::vector<uint8_t> ruled(uint32_t width, uint32_t height, uint32_t every) {
    std::vector<uint8_t> pixels(size_t{width} * height, 230);
    for (uint32_t y = every - 1; y < height; y += every) {
        for (uint32_t x = 0; x < width; ++x) {
            pixels[size_t{y} * width + x] = static_cast<uint8_t>(40 + x % 7);
        }
    }
    return pixels;
}

TEST(AlikeFrames, RunsOfAlikeRowsOrNone) {
    const std::vector<Rgb> light = pulsing_light(FRAMES, 18);
    const std::vector<uint8_t> gray = as_gray(light);
    const std::vector<uint8_t> rgb = as_rgb24(light);
    const std::vector<uint8_t> same_frames =
        as_gray(std::vector<Rgb>(pulsing_light(1, 18).size() * FRAMES, Rgb{0, 0, 0}));
    std::vector<uint8_t> copies; // four times the first frame
    for (uint32_t y = 0; y < 18; ++y) {
        for (uint32_t k = 0; k < FRAMES; ++k) {
            copies.insert(copies.end(), gray.begin() + y * FRAME_WIDTH * FRAMES,
                          gray.begin() + y * FRAME_WIDTH * FRAMES + FRAME_WIDTH);
        }
    }
    // Two frames a row show runs of two alike rows, as many pictures do by chance for a few
    // rows: they need more rows to tell.
    const std::vector<uint8_t> two = as_gray(pulsing_light(2, 40));
    const std::vector<uint8_t> two_short = as_gray(pulsing_light(2, 24));
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        size_t skip; // bytes left out at the start
        uint16_t format;
        uint32_t width;
        size_t parts, first_unit;
    };
    const Case cases[] = {
        {"four frames in gray", gray, 0, 4, FRAME_WIDTH, 4, 0},
        {"from 5 pixels in", gray, 5, 4, FRAME_WIDTH, 4, 56 - 5},
        {"in 24 bits", rgb, 0, 7, FRAME_WIDTH, 4, 0},
        {"in 24 bits from a pixel in", rgb, 3, 7, FRAME_WIDTH, 4, (56 - 1) * 3},
        {"two frames", two, 0, 4, FRAME_WIDTH, 2, 0},
        {"two frames, few rows", two_short, 0, 4, FRAME_WIDTH, 1, 0},
        {"frames that are copies", copies, 0, 4, FRAME_WIDTH, 1, 0},
        {"rows repeated four times", rows_repeated(waves(FRAME_WIDTH, 60), FRAME_WIDTH, 4), 0, 4,
         FRAME_WIDTH, 1, 0},
        {"rows repeated twice", rows_repeated(waves(40, 100), 40, 2), 0, 4, 40, 1, 0},
        {"rows repeated four times, dithered", dithered(rows_repeated(waves(100, 60), 100, 4), 7),
         0, 4, 100, 1, 0},
        {"rows repeated twice, dithered", dithered(rows_repeated(waves(100, 100), 100, 2), 8), 0, 4,
         100, 1, 0},
        {"tall waves", waves(FRAME_WIDTH, 400), 0, 4, FRAME_WIDTH, 1, 0},
        {"a gradient", gradient(FRAME_WIDTH, 400), 0, 4, FRAME_WIDTH, 1, 0},
        {"a ruled page", ruled(100, 200, 4), 0, 4, 100, 1, 0},
        {"all black", same_frames, 0, 4, FRAME_WIDTH, 1, 0},
    };
    for (const Case &one : cases) {
        const UnitStream stream =
            unit_stream(one.bytes.data() + one.skip, one.bytes.size() - one.skip, one.format);
        const size_t row_units = size_t{one.width} * format_bits(one.format) / stream.unit_bits;
        const FrameRows frames = alike_frame_rows(stream, row_units, 16, 8);
        EXPECT_EQ(frames.parts, one.parts) << one.name;
        if (one.parts > 1) {
            // Within a pixel: the frames' edge columns are black.
            const size_t strip_row = row_units * one.parts;
            const size_t off = (frames.first_unit + strip_row - one.first_unit) % strip_row;
            EXPECT_LE(std::min(off, strip_row - off), stream.units_per_pixel) << one.name;
            EXPECT_EQ(frames.first_unit % stream.units_per_pixel, 0U) << one.name;
        }
    }
}

// A strip of four frames with 12 rows of ink read at two frames' width shows two frames a
// strip row no more clearly than chance allows; read at one frame's width, in steps of two
// frames, it shows its four.
TEST(AlikeFrames, FramesOfAStripReadAtTwoFramesWidth) {
    const std::vector<uint8_t> gray = as_gray(pulsing_light(FRAMES, 16));
    const UnitStream stream = unit_stream(gray.data(), gray.size(), 4);
    EXPECT_EQ(alike_frame_rows(stream, 2 * FRAME_WIDTH, 16, 8).parts, 1U);
    EXPECT_EQ(alike_frame_rows_by(stream, FRAME_WIDTH, 16, 8, 2).parts, 4U);
    EXPECT_EQ(alike_frame_rows_by(stream, FRAME_WIDTH, 16, 8, 3).parts, 1U);
}

TEST(AlikeFrames, NoMorePartsThanAllowedOrRowsEnough) {
    const std::vector<uint8_t> gray = as_gray(pulsing_light(FRAMES, 18));
    const UnitStream stream = unit_stream(gray.data(), gray.size(), 4);
    EXPECT_EQ(alike_frame_rows(stream, FRAME_WIDTH, 3, 8).parts, 1U);
    EXPECT_EQ(alike_frame_rows(stream, FRAME_WIDTH, 16, 19).parts, 1U);
}

TEST(AlikeFrames, OnTheStripsRowsOverZeros) {
    // Strip rows of 56 bytes from byte 1000; the strip's pixels from row 1, byte 20, to row 10,
    // byte 20, zeros around them.
    std::vector<uint8_t> bytes(4000, 0);
    std::fill(bytes.begin() + 1076, bytes.begin() + 1580, 9);
    const ScanRegion found{1076, 7, 504, 4, 56, 9, 0.6};
    struct Case {
        std::string name;
        size_t nonzero_at; // a byte set, or 0
        ScanRegion wide;
        uint64_t offset, rows;
    };
    const Case cases[] = {
        {"zeros before and after", 0, found, 1056, 10},
        {"data before it in its strip row", 1060, found, 1076, 9},
        {"data after it in its last strip row", 1600, found, 1056, 9},
        {"on the strip's rows already", 0, {1056, 7, 560, 4, 56, 10, 0.6}, 1056, 10},
        // From the zeros at the end of the row before its first, and on into those after it:
        // its rows are those that hold its pixels, not a zero row above them.
        {"from the row before", 0, {1040, 7, 560, 4, 56, 10, 0.6}, 1056, 10},
        {"from the row before, its last row cut", 0, {1023, 7, 560, 4, 56, 10, 0.6}, 1056, 10},
        {"rows of 60 bits", 0, {1076, 7, 75, 0, 60, 10, 0.6}, 1076, 10},
    };
    for (const Case &one : cases) {
        std::vector<uint8_t> file = bytes;
        if (one.nonzero_at != 0) {
            file[one.nonzero_at] = 1;
        }
        const ScanRegion on = on_strip_rows(file.data(), file.size(), one.wide, 1000 * 8);
        EXPECT_EQ(on.offset, one.offset) << one.name;
        EXPECT_EQ(on.rows, one.rows) << one.name;
        EXPECT_EQ(on.length, one.wide.width == 56 ? one.rows * 56 : one.wide.length) << one.name;
    }
}

// The strip between random bytes, in 24 bits, 8-bit gray and 16 bits, is found at the strip's
// width, from its first pixel, not at a frame's.
TEST(Scanner, AStripOfAlikeFramesAtItsOwnWidth) {
    const std::vector<Rgb> light = pulsing_light(FRAMES, 24);
    std::vector<uint8_t> words;
    for (const Rgb &pixel : light) {
        const unsigned word = ((pixel.r >> 3) << 11) | ((pixel.g >> 2) << 5) | (pixel.b >> 3);
        words.insert(words.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
    }
    struct Case {
        uint16_t format;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{7, as_rgb24(light)}, {4, as_gray(light)}, {6, words}};
    for (const Case &one : cases) {
        std::vector<uint8_t> file = random_bytes(20001, 40);
        file.insert(file.end(), one.bytes.begin(), one.bytes.end());
        const std::vector<uint8_t> tail = random_bytes(20000, 41);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), 1U) << one.format;
        const ScanRegion &found = regions[0];
        const uint64_t row_bytes = uint64_t{FRAME_WIDTH} * FRAMES * format_bits(one.format) / 8;
        EXPECT_EQ(found.format, one.format);
        EXPECT_EQ(found.width, FRAME_WIDTH * FRAMES) << one.format;
        EXPECT_LE(distance(found.offset, 20001), row_bytes) << one.format;
        EXPECT_LE(distance(found.offset + found.length, 20001 + one.bytes.size()), row_bytes)
            << one.format;
        EXPECT_EQ((found.offset - 20001) % (format_bits(one.format) / 8), 0U) << one.format;
    }
}

// Gray levels of 4 bits, two pixels a byte, the first in the high nibble.
std::vector<uint8_t> as_gray4(const std::vector<uint8_t> &gray) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < gray.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>((gray[i] & 0xF0) | gray[i + 1] >> 4));
    }
    return bytes;
}

// A small strip of four frames in 4-bit gray, as a game's sprite strip, black rows above and
// below, between random bytes and zeros: its rows read smooth at one and at
// two frames' width, where two frames a row show its strip rows only by chance so few times
// (14 rows of ink), and it is found at the strip's width, black rows and all.
TEST(Scanner, AStripReadAtTwoFramesWidthFoundAtItsOwn) {
    const std::vector<uint8_t> strip = as_gray4(as_gray(pulsing_light(FRAMES, 18)));
    std::vector<uint8_t> file = random_bytes(20000, 47);
    const size_t strip_at = file.size();
    file.insert(file.end(), strip.begin(), strip.end());
    file.insert(file.end(), 6000, 0);
    const std::vector<uint8_t> tail = random_bytes(20000, 49);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    const uint64_t row_bytes = uint64_t{FRAME_WIDTH} * FRAMES / 2;
    const auto found = std::find_if(regions.begin(), regions.end(), [&](const ScanRegion &r) {
        return r.offset < strip_at + strip.size() && r.offset + r.length > strip_at;
    });
    ASSERT_NE(found, regions.end());
    EXPECT_EQ(found->format, 2);
    EXPECT_EQ(found->width, FRAME_WIDTH * FRAMES);
    EXPECT_LE(distance(found->offset, strip_at), row_bytes);
    EXPECT_LE(distance(found->offset + found->length, strip_at + strip.size()), row_bytes);
}

// A strip followed by a table of small 32-bit numbers, which its rows at a frame's width run
// on over (a table of small numbers matches a row on at any width), is found at the strip's
// width and ends where it does.
TEST(Scanner, AStripOfAlikeFramesEndsWhereItsFramesDo) {
    std::vector<uint8_t> strip;
    for (const Rgb &pixel : pulsing_light(FRAMES, 24)) {
        strip.insert(strip.end(), {pixel.b, pixel.g, pixel.r, 255});
    }
    std::vector<uint8_t> file = random_bytes(20000, 44);
    file.insert(file.end(), strip.begin(), strip.end());
    std::mt19937 generator(45);
    for (size_t k = 0; k < 2000; ++k) {
        const auto number = static_cast<uint8_t>(generator() % 100);
        file.insert(file.end(), {number, 0, 0, 0});
    }
    const std::vector<uint8_t> tail = random_bytes(20000, 46);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    const uint64_t row_bytes = uint64_t{FRAME_WIDTH} * FRAMES * 4;
    const auto strip_region = std::find_if(regions.begin(), regions.end(), [](const ScanRegion &r) {
        return r.offset < 20000 + 1000 && r.offset + r.length > 20000;
    });
    ASSERT_NE(strip_region, regions.end());
    EXPECT_EQ(strip_region->format, 8);
    EXPECT_EQ(strip_region->width, FRAME_WIDTH * FRAMES);
    EXPECT_LE(distance(strip_region->offset, 20000), row_bytes);
    EXPECT_LE(distance(strip_region->offset + strip_region->length, 20000 + strip.size()),
              row_bytes);
}

// Pictures whose rows are repeated, scaled up, keep their width: their rows are copies, or
// differ a little everywhere.
TEST(Scanner, PicturesScaledUpKeepTheirWidth) {
    const std::vector<uint8_t> twice = rows_repeated(waves(100, 60), 100, 2);
    std::vector<uint8_t> wider; // each pixel of a picture 50 wide doubled, each row too
    for (const uint8_t level : waves(50, 40)) {
        wider.insert(wider.end(), {level, level});
    }
    const std::vector<uint8_t> both = rows_repeated(wider, 100, 2);
    const std::vector<uint8_t> four = dithered(rows_repeated(waves(100, 60), 100, 4), 9);
    for (const std::vector<uint8_t> *picture : {&twice, &both, &four}) {
        std::vector<uint8_t> file = random_bytes(20000, 42);
        file.insert(file.end(), picture->begin(), picture->end());
        const std::vector<uint8_t> tail = random_bytes(20000, 43);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), 1U) << picture->size();
        EXPECT_EQ(regions[0].width, 100U) << picture->size();
    }
}

// Dialogs whose rows, read at half their width, by chance show the strip rows of frames two a
// row (pairs of rows alike, the next pair stepping in shade), between random bytes: at its
// width a picture's row holds its own pixels, not a frame's, and it is found whole, though no
// strip of such frames stands.
TEST(Scanner, PicturesShowingFramesAtHalfTheirWidthFound) {
    struct Case {
        unsigned seed;
        uint32_t width;
    };
    const Case cases[] = {{1764, 200}, {115, 240}, {1856, 240}, {1856, 300}};
    for (const Case &one : cases) {
        const std::vector<uint8_t> picture = dialog(one.seed, one.width, 100);
        const UnitStream stream = unit_stream(picture.data(), picture.size(), 4);
        ASSERT_GE(alike_frame_rows_by(stream, one.width / 2, 4096 / (one.width / 2), 8, 2).parts,
                  2U)
            << one.seed;
        std::vector<uint8_t> file = random_bytes(20000, 1);
        file.insert(file.end(), picture.begin(), picture.end());
        const std::vector<uint8_t> tail = random_bytes(20000, 2);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), 1U) << one.seed;
        EXPECT_EQ(regions[0].format, 4) << one.seed;
        EXPECT_EQ(regions[0].width, one.width) << one.seed;
        EXPECT_LE(distance(regions[0].offset, 20000), one.width) << one.seed;
        EXPECT_LE(distance(regions[0].offset + regions[0].length, 20000 + picture.size()),
                  one.width)
            << one.seed;
    }
}

TEST(StripWidth, PiecesOfAStripOfAlikeFramesDropped) {
    const std::vector<uint8_t> gray = as_gray(pulsing_light(FRAMES, 18));
    std::vector<uint8_t> bytes(4000, 0);
    std::copy(gray.begin(), gray.end(), bytes.begin() + 1000);
    const ScanRegion strip{1000, 7, gray.size(), 4, FRAME_WIDTH * FRAMES, 18, 0.6};
    struct Case {
        ScanRegion region, wide;
        bool kept;
    };
    const Case cases[] = {
        {{1000, 7, gray.size(), 4, FRAME_WIDTH, 72, 0.8}, strip, false},    // at a frame's width
        {{1000, 7, gray.size(), 4, FRAME_WIDTH * 2, 36, 0.8}, strip, true}, // two frames'
        // The strip read from half a strip row in: its rows are not the strip's.
        {{1000, 7, gray.size(), 4, FRAME_WIDTH, 72, 0.8},
         {1028, 7, gray.size() - 28, 4, FRAME_WIDTH * FRAMES, 17, 0.6},
         true},
    };
    for (const Case &one : cases) {
        const std::vector<ScanRegion> kept =
            without_strip_pieces(bytes.data(), {one.region, one.wide}, 16);
        ASSERT_EQ(kept.size(), one.kept ? 2U : 1U) << one.region.width << " " << one.wide.offset;
        EXPECT_EQ(kept.back().width, one.wide.width);
    }
}

} // namespace
