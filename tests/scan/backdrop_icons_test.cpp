// Icons found by the plain backdrop their rows begin and end with, where their rows need not
// match one another, and the data that lines up in rows of one colour as well but is no icon.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scan/backdrop_icons.h"
#include "scan/scanner.h"

namespace {

constexpr uint32_t ICON_SIZE = 16;
constexpr uint16_t FORMAT_BGRA = 8;
constexpr uint16_t ALL_FORMATS = 0x1ff;

// A calculator's icon in 32-bit pixels over white: a two-pixel white margin, a shaded body,
// and rows of keys that alternate dark and light, so that its rows match the one below
// hardly better than any other.
std::vector<uint8_t> calculator_icon() {
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < ICON_SIZE; ++y) {
        for (uint32_t x = 0; x < ICON_SIZE; ++x) {
            const bool margin = x < 2 || y < 2 || x + 2 >= ICON_SIZE || y + 2 >= ICON_SIZE;
            const bool key_row = y >= 6 && y % 2 == 0;
            const auto level = static_cast<uint8_t>(key_row ? 70 + 3 * x : 150 + 4 * x);
            const uint8_t blue = margin ? 255 : level;
            const uint8_t green = margin ? 255 : static_cast<uint8_t>(level + 5);
            const uint8_t red = margin ? 255 : static_cast<uint8_t>(level + 2);
            bytes.insert(bytes.end(), {blue, green, red, static_cast<uint8_t>(margin ? 0 : 255)});
        }
    }
    return bytes;
}

std::vector<uint8_t> random_bytes(size_t length, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t &byte : bytes) {
        byte = static_cast<uint8_t>(generator());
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

TEST(BackdropIcons, IconWithUnlikeRowsBetweenData) {
    const std::vector<uint8_t> icon = calculator_icon();
    std::vector<uint8_t> bytes = random_bytes(3000, 1);
    const size_t offset = bytes.size();
    bytes.insert(bytes.end(), icon.begin(), icon.end());
    const std::vector<uint8_t> after = random_bytes(2000, 2);
    bytes.insert(bytes.end(), after.begin(), after.end());

    const std::vector<ScanRegion> icons = icons_of(bytes);
    ASSERT_EQ(icons.size(), 1U);
    EXPECT_EQ(icons[0].format, FORMAT_BGRA);
    EXPECT_EQ(icons[0].width, ICON_SIZE);
    EXPECT_EQ(icons[0].offset % 4, offset % 4);
    const uint64_t row_bytes = ICON_SIZE * 4;
    EXPECT_LE(offset, icons[0].offset + row_bytes);
    EXPECT_LE(icons[0].offset, offset + row_bytes);
    EXPECT_GE(icons[0].rows, ICON_SIZE - 2);
}

TEST(BackdropIcons, SkipsTheRegionsReported) {
    const std::vector<uint8_t> icon = calculator_icon();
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
