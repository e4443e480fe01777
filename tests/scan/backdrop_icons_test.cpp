// Icons found by the plain backdrop their rows begin and end with, where their rows need not
// match one another, and the data that lines up in rows of one colour as well but is no icon.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "scan/backdrop_icons.h"
#include "scan/scan_fixtures.h"
#include "scan/scanner.h"

namespace {

constexpr uint32_t ICON_SIZE = 16;
constexpr uint16_t FORMAT_GRAY = 4;
constexpr uint16_t FORMAT_RGB565 = 6;
constexpr uint16_t FORMAT_BGRA = 8;
constexpr uint16_t ALL_FORMATS = 0x1ff;

struct IconCase {
    const char *name;
    uint16_t format;
    unsigned pixel_bytes;
    uint32_t edge_row; // a row whose body is drawn out to both edges, or 0 for none
};

void append_pixel(std::vector<uint8_t> &bytes, uint16_t format, uint8_t red, uint8_t green,
                  uint8_t blue, uint8_t alpha) {
    if (format == FORMAT_GRAY) {
        bytes.push_back(static_cast<uint8_t>((red + green + blue) / 3));
    } else if (format == FORMAT_RGB565) {
        const unsigned word = ((red >> 3U) << 11U) | ((green >> 2U) << 5U) | (blue >> 3U);
        bytes.insert(bytes.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8U)});
    } else {
        bytes.insert(bytes.end(), {blue, green, red, alpha});
    }
}

// A calculator's icon over white: a two-pixel white margin, a shaded body, and rows of keys
// that alternate dark and light, so that its rows match the one below hardly better than any
// other; its edge row, if any, drawn out to both edges as a frame's middle bar may be.
std::vector<uint8_t> calculator_icon(const IconCase &shape) {
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < ICON_SIZE; ++y) {
        for (uint32_t x = 0; x < ICON_SIZE; ++x) {
            const bool margin = (y != shape.edge_row && (x < 2 || x + 2 >= ICON_SIZE)) || y < 2 ||
                                y + 2 >= ICON_SIZE;
            const bool key_row = y >= 6 && y % 2 == 0;
            const auto level = static_cast<uint8_t>(key_row ? 70 + 3 * x : 150 + 4 * x);
            if (margin) {
                append_pixel(bytes, shape.format, 255, 255, 255, 0);
            } else {
                append_pixel(bytes, shape.format, static_cast<uint8_t>(level + 2),
                             static_cast<uint8_t>(level + 5), level, 255);
            }
        }
    }
    return bytes;
}

std::vector<ScanRegion> icons_of(const std::vector<uint8_t> &bytes) {
    std::vector<ScanRegion> icons;
    for (const ByteSpan &window : backdrop_windows(bytes.size(), {})) {
        const std::vector<ScanRegion> found = backdrop_icons_in(bytes.data(), window, ALL_FORMATS);
        icons.insert(icons.end(), found.begin(), found.end());
    }
    return without_repeats(icons);
}

class BackdropIconShapes : public testing::TestWithParam<IconCase> {};

TEST_P(BackdropIconShapes, IconWithUnlikeRowsBetweenData) {
    const IconCase &shape = GetParam();
    const std::vector<uint8_t> icon = calculator_icon(shape);
    std::vector<uint8_t> bytes = random_bytes(3001, 1);
    const size_t offset = bytes.size();
    bytes.insert(bytes.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> after = random_bytes(2000, 2);
    bytes.insert(bytes.end(), after.begin(), after.end());

    const std::vector<ScanRegion> icons = icons_of(bytes);
    ASSERT_EQ(icons.size(), 1U);
    EXPECT_EQ(icons[0].format, shape.format);
    EXPECT_EQ(icons[0].width, ICON_SIZE);
    EXPECT_EQ(icons[0].offset % shape.pixel_bytes, offset % shape.pixel_bytes);
    const uint64_t row_bytes = ICON_SIZE * shape.pixel_bytes;
    EXPECT_LE(offset, icons[0].offset + row_bytes);
    EXPECT_LE(icons[0].offset, offset + row_bytes);
    EXPECT_LE(icons[0].offset + icons[0].length, offset + icon.size() + row_bytes);
    EXPECT_LE(offset + icon.size(), icons[0].offset + icons[0].length + row_bytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, BackdropIconShapes,
                         testing::Values(IconCase{"bgra", FORMAT_BGRA, 4, 0},
                                         IconCase{"bgra_edge_row", FORMAT_BGRA, 4, 9},
                                         IconCase{"rgb565", FORMAT_RGB565, 2, 0},
                                         IconCase{"gray_edge_row", FORMAT_GRAY, 1, 7}),
                         [](const testing::TestParamInfo<IconCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(BackdropIcons, SkipsTheRegionsReported) {
    const std::vector<uint8_t> icon = calculator_icon({"bgra", FORMAT_BGRA, 4, 0});
    std::vector<uint8_t> bytes = random_bytes(1000, 3);
    const uint64_t offset = bytes.size();
    bytes.insert(bytes.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> after = random_bytes(1000, 4);
    bytes.insert(bytes.end(), after.begin(), after.end());
    const ScanRegion reported{offset - 100, 7, icon.size() + 200, FORMAT_BGRA, 16, 20, 0.9};
    for (const ByteSpan &window : backdrop_windows(bytes.size(), {reported})) {
        EXPECT_TRUE(window.end <= reported.offset ||
                    window.begin >= reported.offset + reported.length);
        EXPECT_TRUE(backdrop_icons_in(bytes.data(), window, ALL_FORMATS).empty());
    }
}

// Records of a fixed size whose first and last bytes are one filler, as tables and padded
// text are: they line up in rows that begin and end with one colour, but are no icon.
struct FillerCase {
    const char *name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> records(size_t record_bytes, size_t count, uint8_t filler,
                             const std::string &inner_kind) {
    std::vector<uint8_t> bytes;
    std::mt19937 generator(7);
    for (size_t i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), {filler, filler});
        for (size_t j = 4; j < record_bytes; ++j) {
            if (inner_kind == "text") {
                const std::string words = "width = 640, height = 480; name ";
                bytes.push_back(static_cast<uint8_t>(words[(i * 7 + j) % words.size()]));
            } else if (inner_kind == "counters") {
                bytes.push_back(static_cast<uint8_t>(j % 4 == 0 ? i : (j % 4 == 1 ? i >> 8 : 0)));
            } else {
                bytes.push_back(static_cast<uint8_t>(generator()));
            }
        }
        bytes.insert(bytes.end(), {filler, filler});
    }
    return bytes;
}

class BackdropFillers : public testing::TestWithParam<FillerCase> {};

TEST_P(BackdropFillers, AreNoIcons) {
    std::vector<uint8_t> bytes = random_bytes(1500, 5);
    bytes.insert(bytes.end(), GetParam().bytes.begin(), GetParam().bytes.end());
    const std::vector<uint8_t> after = random_bytes(1500, 6);
    bytes.insert(bytes.end(), after.begin(), after.end());
    EXPECT_TRUE(icons_of(bytes).empty()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, BackdropFillers,
    testing::Values(FillerCase{"text padded with spaces", records(32, 24, ' ', "text")},
                    FillerCase{"random records padded with zeros", records(48, 20, 0, "")},
                    FillerCase{"counters padded with zeros", records(24, 30, 0, "counters")},
                    FillerCase{"counters padded with ones", records(32, 24, 0xff, "counters")},
                    FillerCase{"random records padded with ones", records(40, 20, 0xff, "")},
                    FillerCase{"zeros", std::vector<uint8_t>(4096, 0)},
                    FillerCase{"ones", std::vector<uint8_t>(4096, 0xff)}),
    [](const testing::TestParamInfo<FillerCase> &info) {
        std::string name = info.param.name;
        for (char &c : name) {
            c = (c == ' ') ? '_' : c;
        }
        return name;
    });

} // namespace

// The scan reports only regions of the rows and widths asked for: an icon found by its
// backdrop stands with its corner rows at 16 rows, and not at all when 20 are asked for.
TEST(BackdropIcons, OnlyOfTheRowsAndWidthsAskedFor) {
    const std::vector<uint8_t> icon = calculator_icon(IconCase{"bgra", FORMAT_BGRA, 4, 0});
    std::vector<uint8_t> bytes = random_bytes(3001, 1);
    bytes.insert(bytes.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> after = random_bytes(2000, 2);
    bytes.insert(bytes.end(), after.begin(), after.end());
    for (const auto &[min_rows, min_width, max_width] :
         {std::tuple{16U, 8U, 4096U}, {20U, 8U, 4096U}, {16U, 8U, 12U}, {16U, 20U, 4096U}}) {
        ScanOptions options;
        options.threads = 1;
        options.min_rows = min_rows;
        options.min_width = min_width;
        options.max_width = max_width;
        const std::vector<ScanRegion> regions =
            scan_bytes(bytes.data(), bytes.size(), options, nullptr);
        for (const ScanRegion &region : regions) {
            EXPECT_GE(region.rows, min_rows);
            EXPECT_GE(region.width, min_width);
            EXPECT_LE(region.width, max_width);
        }
        const bool asked =
            min_rows <= ICON_SIZE && min_width <= ICON_SIZE && ICON_SIZE <= max_width;
        EXPECT_EQ(regions.size(), asked ? 1U : 0U)
            << min_rows << " " << min_width << " " << max_width;
    }
}
