// Textures, whose rows are only weakly alike: the runs of loosely smooth blocks looked at for
// them, the exact period that tells their width from the slant of their strokes, and whole
// scans that find them among random bytes, but no texture in data without rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "scan/pixel_units.h"
#include "scan/refine.h"
#include "scan/scan_fixtures.h"
#include "scan/scanner.h"
#include "scan/stretches.h"
#include "scan/textures.h"

namespace {

// A uniform draw in [-0.5, 0.5) from the raw output of the generator, the same everywhere.
double centred(std::mt19937 &generator) {
    return static_cast<double>(generator()) / 4294967296.0 - 0.5;
}

// Dark noise whose every pixel takes a little of the pixel above it and of its left
// neighbour: the pixels vary at nearly every step and the rows match one row on weakly
// (scoring about 0.3), as a game's background of dark noise does.
std::vector<uint8_t> dark_noise(uint32_t width, uint32_t height, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<double> level(size_t{width} * height, 0.0);
    std::vector<uint8_t> gray(level.size());
    for (uint32_t y = 0; y < height; ++y) {
        double along = 0;
        for (uint32_t x = 0; x < width; ++x) {
            along = 0.7 * along + centred(generator);
            const size_t at = size_t{y} * width + x;
            level[at] = along + (y > 0 ? 0.55 * level[at - width] : 0.0);
            gray[at] = static_cast<uint8_t>(std::clamp(30 + 12 * level[at], 0.0, 255.0));
        }
    }
    return gray;
}

// The gray levels as the bytes of one of the texture formats: 8-bit gray, RGB 565 (blue from
// the level, green and red from a half and a third of it) or 24-bit colour likewise.
std::vector<uint8_t> in_format(const std::vector<uint8_t> &gray, uint16_t format) {
    std::vector<uint8_t> bytes;
    for (const uint8_t level : gray) {
        const unsigned red = level / 3;
        const unsigned green = level / 2;
        if (format == 4) {
            bytes.push_back(level);
        } else if (format == 6) {
            const unsigned word = ((red >> 3) << 11) | ((green >> 2) << 5) | (level >> 3);
            bytes.push_back(static_cast<uint8_t>(word & 0xFF));
            bytes.push_back(static_cast<uint8_t>(word >> 8));
        } else {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                       static_cast<uint8_t>(level)});
        }
    }
    return bytes;
}

BlockClass block(uint16_t loose, bool noise = false) {
    BlockClass one{};
    one.loose = loose;
    one.noise = noise;
    return one;
}

} // namespace

TEST(ScanTextures, RunsOfLooseBlocksClearOfTheRegionsFound) {
    const BlockClass gray = block(1U << 4);
    const BlockClass other = block(0);
    struct Case {
        const char *what;
        std::vector<BlockClass> classes;
        std::vector<ScanRegion> found;
        std::vector<std::pair<size_t, size_t>> runs; // bytes
    };
    const auto blocks = [](std::initializer_list<std::pair<size_t, BlockClass>> parts) {
        std::vector<BlockClass> classes;
        for (const auto &[count, one] : parts) {
            classes.insert(classes.end(), count, one);
        }
        return classes;
    };
    const ScanRegion over_first_ten{0, 7, 10 * 256, 4, 64, 40, 0.8};
    const Case cases[] = {
        {"a run of ten", blocks({{2, other}, {10, gray}, {2, other}}), {}, {{512, 3072}}},
        {"too short", blocks({{2, other}, {7, gray}, {2, other}}), {}, {}},
        {"inside a region found", blocks({{10, gray}, {2, other}}), {over_first_ten}, {}},
        {"beside a region found",
         blocks({{10, gray}, {9, gray}}),
         {over_first_ten},
         {{2560, 4864}}},
        {"across a gap of two", blocks({{5, gray}, {2, other}, {5, gray}}), {}, {{0, 3072}}},
        {"apart across a gap of three",
         blocks({{8, gray}, {3, other}, {8, gray}}),
         {},
         {{0, 2048}, {2816, 4864}}},
        {"noise is not loose", blocks({{10, block(1U << 4, true)}}), {}, {}},
        {"nor one and two bits", blocks({{10, block(3)}}), {}, {}},
    };
    for (const Case &one : cases) {
        const std::vector<Stretch> runs =
            texture_runs(one.classes, one.classes.size() * 256, one.found);
        ASSERT_EQ(runs.size(), one.runs.size()) << one.what;
        for (size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].begin, one.runs[k].first) << one.what;
            EXPECT_EQ(runs[k].end, one.runs[k].second) << one.what;
        }
    }
}

// Strokes that slant a pixel a row, in a pattern that repeats every six rows: each row
// matches the row above a pixel to one side best, but the rows six apart match exactly at
// the width. Dark noise has no such pattern, and keeps the width found.
TEST(ScanTextures, TheExactPeriodOfSlantedStrokes) {
    constexpr uint32_t width = 64;
    constexpr uint32_t height = 60;
    const std::vector<uint8_t> first_row = random_bytes(width, 5);
    std::vector<uint8_t> slanted(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            slanted[size_t{y} * width + x] = static_cast<uint8_t>(
                20 + first_row[(x + y % 6) % width] / 8 + (x * 7 + y * 13) % 5);
        }
    }
    const UnitStream stream = unit_stream(slanted.data(), slanted.size(), 4);
    RefinedRegion whole{0, stream.count, 0, 1, 1, 1};
    EXPECT_LT(mean_unit_lag(stream, width - 1, 4096), mean_unit_lag(stream, width, 4096));
    EXPECT_EQ(texture_row_units(stream, width - 1, whole), width);
    EXPECT_EQ(texture_row_units(stream, width, whole), width);
    const std::vector<uint8_t> noise = dark_noise(width, height, 6);
    const UnitStream noise_stream = unit_stream(noise.data(), noise.size(), 4);
    EXPECT_EQ(texture_row_units(noise_stream, width, whole), width);
}

TEST(ScanTextures, DarkNoiseAmongRandomBytes) {
    constexpr uint32_t width = 120;
    constexpr uint32_t height = 80;
    for (const uint16_t format : {uint16_t{4}, uint16_t{6}, uint16_t{7}}) {
        std::vector<uint8_t> file = random_bytes(5000, 7);
        const size_t texture_at = file.size();
        const std::vector<uint8_t> texture = in_format(dark_noise(width, height, 8), format);
        file.insert(file.end(), texture.begin(), texture.end());
        const std::vector<uint8_t> tail = random_bytes(5000, 9);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<ScanRegion> regions = scan_on_one_thread(file);
        ASSERT_EQ(regions.size(), 1U) << "format " << format;
        const long row = static_cast<long>(texture.size() / height);
        EXPECT_EQ(regions[0].format, format);
        EXPECT_EQ(regions[0].width, width) << "format " << format;
        EXPECT_LE(distance(regions[0].offset, texture_at), row) << "format " << format;
        EXPECT_LE(distance(regions[0].offset + regions[0].length, texture_at + texture.size()), row)
            << "format " << format;
        EXPECT_LT(regions[0].score, 0.4) << "format " << format;
    }
}

// Bytes each a little like the one before, and nothing more: smooth along themselves at every
// width, with no rows, so that no lag a row on beats those beside it in every part.
TEST(ScanTextures, NoTextureInDataWithoutRows) {
    std::mt19937 generator(10);
    std::vector<uint8_t> file = random_bytes(5000, 11);
    double level = 0;
    for (size_t k = 0; k < 12000; ++k) {
        level = 0.75 * level + centred(generator);
        file.push_back(static_cast<uint8_t>(std::clamp(40 + 20 * level, 0.0, 255.0)));
    }
    const std::vector<uint8_t> tail = random_bytes(5000, 12);
    file.insert(file.end(), tail.begin(), tail.end());
    for (const ScanRegion &region : scan_on_one_thread(file)) {
        ADD_FAILURE() << "a region at " << region.offset << ", format " << region.format
                      << ", width " << region.width;
    }
}

// A piece of a texture found between rows of random bytes and of zeros: its edges are taken
// to the texture's own rows, the rows of random bytes it took in are taken off.
TEST(ScanTextures, EdgesGrownToTheTexturesRows) {
    constexpr uint32_t width = 100;
    constexpr uint32_t height = 60;
    std::vector<uint8_t> bytes = random_bytes(5 * width, 13);
    const std::vector<uint8_t> texture = dark_noise(width, height, 14);
    bytes.insert(bytes.end(), texture.begin(), texture.end());
    bytes.insert(bytes.end(), 5 * width, 0);
    const UnitStream stream = unit_stream(bytes.data(), bytes.size(), 4);
    struct Case {
        const char *what;
        size_t first_row, rows; // of the piece, in rows of the stream
    };
    const Case cases[] = {
        {"a piece in the middle", 25, 10},
        {"a piece from the random rows", 3, 20},
        {"a piece to the zeros", 40, 25},
    };
    for (const Case &one : cases) {
        const RefinedRegion piece{one.first_row * width, one.rows * width, 0, 1, 1, 1};
        const RefinedRegion grown = with_texture_edges(stream, width, piece);
        EXPECT_LE(distance(grown.first_unit, 5 * width), long{width}) << one.what;
        EXPECT_LE(distance(grown.first_unit + grown.unit_count, (5 + height) * width), long{width})
            << one.what;
    }
}

// Dark noise holds as a texture; the same rows with every other run of eight bytes zeros, as
// a table of records' mostly empty fields are, do not, though they line up in rows as well.
TEST(ScanTextures, NoTextureMostlyOfRunsOfZeros) {
    constexpr uint32_t width = 128;
    constexpr uint32_t height = 80;
    std::vector<uint8_t> gray = dark_noise(width, height, 15);
    const auto holds = [&](const std::vector<uint8_t> &bytes) {
        const UnitStream stream = unit_stream(bytes.data(), bytes.size(), 4);
        RefinedRegion whole{0, stream.count, 0, 1, 1, 1};
        measure_region(stream, width, whole);
        return texture_rows_hold(stream, width, whole);
    };
    EXPECT_TRUE(holds(gray));
    for (size_t at = 0; at < gray.size(); ++at) {
        if (at / 8 % 2 == 1) {
            gray[at] = 0;
        }
    }
    EXPECT_FALSE(holds(gray));
}
