// The reading a picture is found in: where the bytes' own changes show pixels of several bytes
// to begin (pixel_edges.h), a true-colour picture that codes about as well read as gray bytes
// found in its own pixels, and one whose rows end within a byte at its own width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "scan/gray_neighbours.h"
#include "scan/pixel_edges.h"
#include "scan/scan_fixtures.h"
#include "scan/scan_region.h"
#include "scan/top_bit.h"

namespace {

// A gray picture of flat boxes with soft edges on a plain ground, each box a level of its own:
// its bytes change at the boxes' edges, wherever those fall.
std::vector<uint8_t> gray_boxes(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t{width} * height, 230);
    for (uint32_t box = 0; box < 60; ++box) {
        const uint32_t left = (box * 53 + 7) % (width - 24);
        const uint32_t top = (box * 29 + 3) % (height - 12);
        const uint32_t right = left + 5 + box % 7 * 3;
        const uint32_t bottom = top + 4 + box % 4 * 2;
        for (uint32_t y = top; y < bottom; ++y) {
            for (uint32_t x = left; x < right; ++x) {
                const bool edge = x == left || x + 1 == right;
                pixels[size_t{y} * width + x] =
                    static_cast<uint8_t>(30 + (box * 41) % 200 + (edge ? 9 : 0));
            }
        }
    }
    return pixels;
}

// The gray levels as pixels of the given bytes: unlike channels from the level, the fourth
// byte of 32 bits 255, 16-bit words XRGB 1555 of the level's top five bits.
std::vector<uint8_t> as_pixels(const std::vector<uint8_t> &gray, unsigned pixel_bytes) {
    std::vector<uint8_t> bytes;
    for (const uint8_t level : gray) {
        if (pixel_bytes == 2) {
            const unsigned v = level >> 3;
            const unsigned word = (v << 10) | ((31 - v) << 5) | (v / 2);
            bytes.insert(bytes.end(),
                         {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
            continue;
        }
        bytes.insert(bytes.end(), {level, static_cast<uint8_t>(255 - level),
                                   static_cast<uint8_t>(level / 2 + 60)});
        if (pixel_bytes == 4) {
            bytes.push_back(255);
        }
    }
    return bytes;
}

// The edges of true-colour pixels fall at their first bytes, those of gray bytes at any; 16-bit
// words change in pairs of bytes, which 4-byte pixels do not; and a few edges tell nothing.
TEST(PixelEdges, PixelsThatChangeTogether) {
    const std::vector<uint8_t> gray = gray_boxes(240, 60);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        unsigned lead; // bytes before the first pixel
        unsigned pixel_bytes;
        bool in_pixels;
    };
    const std::vector<uint8_t> small = as_pixels(gray_boxes(40, 16), 3);
    const Case cases[] = {
        {"gray as 3", gray, 0, 3, false},
        {"gray as 4", gray, 0, 4, false},
        {"24 bits", as_pixels(gray, 3), 2, 3, true},
        {"24 bits as 4", as_pixels(gray, 3), 0, 4, false},
        {"32 bits", as_pixels(gray, 4), 1, 4, true},
        {"32 bits as 3", as_pixels(gray, 4), 0, 3, false},
        {"16 bits as 4", as_pixels(gray, 2), 0, 4, false},
        {"a small icon", small, 0, 3, false},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.what);
        std::vector<uint8_t> bytes(one.lead, 0x5A);
        bytes.insert(bytes.end(), one.bytes.begin(), one.bytes.end());
        const ScanRegion region{0, 7, bytes.size(), 4, 240, 60, 0.8};
        unsigned phase = 99;
        EXPECT_EQ(changes_in_pixels(bytes.data(), bytes.size(), region, one.pixel_bytes, phase),
                  one.in_pixels);
        if (one.in_pixels) {
            EXPECT_EQ(phase, one.lead);
        }
    }
}

// A region that begins within a byte is looked at from its first whole byte.
TEST(PixelEdges, FromTheFirstWholeByte) {
    std::vector<uint8_t> bytes(1, 0x0F);
    const std::vector<uint8_t> colour = as_pixels(gray_boxes(240, 60), 3);
    bytes.insert(bytes.end(), colour.begin(), colour.end());
    const ScanRegion region{0, 3, bytes.size(), 2, 480, 60, 0.8};
    unsigned phase = 99;
    EXPECT_TRUE(changes_in_pixels(bytes.data(), bytes.size(), region, 3, phase));
    EXPECT_EQ(phase, 0U);
}

// A region read in 24 bits over a colour picture and a gray gradient below it, whose levels
// fall a level a pixel: read three at a time, the gradient's pixels have nearly equal
// channels, seldom exactly equal ones, but too few of the region's to show as a whole.
TEST(GrayNeighbours, InAPartOfTheRegion) {
    const uint32_t width = 100;
    std::vector<uint8_t> bytes = as_pixels(gray_boxes(width, 48), 3);
    const size_t gradient_at = bytes.size();
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 3 * width; ++x) {
            bytes.push_back(static_cast<uint8_t>(240 - (x + 2 * y) * 200 / (3 * width + 32)));
        }
    }
    const ScanRegion whole{0, 7, bytes.size(), 7, width, 64, 0.8};
    const ScanRegion colour{0, 7, gradient_at, 7, width, 48, 0.8};
    const ScanRegion gradient{gradient_at, 7, bytes.size() - gradient_at, 7, width, 16, 0.8};
    EXPECT_TRUE(holds_gray_neighbours(bytes.data(), bytes.size(), gradient));
    EXPECT_FALSE(holds_gray_neighbours(bytes.data(), bytes.size(), whole));
    EXPECT_TRUE(holds_gray_neighbours_in_part(bytes.data(), bytes.size(), whole, 4));
    EXPECT_FALSE(holds_gray_neighbours_in_part(bytes.data(), bytes.size(), colour, 4));
}

// The top bit of XRGB 1555 words is the same throughout, or throughout all parts of them but
// one that holds the data beside the picture; that of RGB 565 words is the top of their red.
TEST(TopBit, UnusedInAllPartsButOne) {
    const std::vector<uint8_t> gray = gray_boxes(200, 40);
    std::vector<uint8_t> xrgb;
    std::vector<uint8_t> rgb565;
    for (const uint8_t level : gray) {
        const unsigned v = level >> 3;
        const unsigned word = (v << 10) | ((31 - v) << 5) | v;
        const unsigned red_word = (v << 11) | ((63 - 2 * v) << 5) | (31 - v);
        xrgb.insert(xrgb.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
        rgb565.insert(rgb565.end(),
                      {static_cast<uint8_t>(red_word), static_cast<uint8_t>(red_word >> 8)});
    }
    const auto after_random = [&](size_t count) {
        std::vector<uint8_t> bytes = random_bytes(count, 7);
        bytes.insert(bytes.end(), xrgb.begin(), xrgb.end());
        return bytes;
    };
    std::vector<uint8_t> set = xrgb;
    for (size_t i = 1; i < set.size(); i += 2) {
        set[i] |= 0x80;
    }
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        bool unused;
    };
    const Case cases[] = {
        {"1555", xrgb, true},
        {"1555, the bit set", set, true},
        {"565", rgb565, false},
        {"a fifth of data before 1555", after_random(xrgb.size() / 4), true},
        {"two fifths of data before it", after_random(xrgb.size() * 2 / 3), false},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.what);
        EXPECT_EQ(words_top_bit_unused(one.bytes.data(), one.bytes.size()), one.unused);
    }
}

// A wide logo in 24 bits: a pie of flat colours with dark outlines at the left, thick black
// letters beside it, faint blue strokes behind them, the rest of the rows white; the edges
// softened, each pixel the mean of four by four samples.
std::vector<uint8_t> wide_logo_rgb24(uint32_t width, uint32_t height) {
    constexpr int SAMPLES = 4;
    const double colours[4][3] = {{250, 130, 40}, {120, 200, 120}, {240, 190, 60}, {200, 70, 70}};
    const auto sample = [&](double x, double y, double(&rgb)[3]) {
        const auto paint = [&](const double(&c)[3]) { std::copy(c, c + 3, rgb); };
        paint({255, 255, 255});
        for (int k = 0; k < 6; ++k) { // the strokes behind
            const double left = 10 + 28 * k;
            const double top = 8 + (k % 3) * 16;
            if (x > left && x < left + 20 &&
                std::abs(y - top - 3 * std::sin((x - left) / 3)) < 0.8) {
                paint({200, 205, 235});
            }
        }
        const double r = std::hypot(x - 30, y - 30);
        const double angle =
            std::fmod(std::atan2(y - 30, x - 30) * 180 / std::numbers::pi + 360, 360);
        for (int k = 0; k < 8; ++k) { // the pie's wedges, of unlike radii, outlined
            const double radius = 24 * (0.5 + 0.5 * ((k * 5) % 7) / 6.0);
            if (r < radius && angle >= 45 * k && angle < 45 * k + 45) {
                paint(colours[k % 4]);
                if (std::abs(angle - 45 * k) < 40 / (r + 1) || std::abs(r - radius) < 0.5) {
                    paint({20, 20, 20});
                }
            }
        }
        if (std::abs(r - 24) < 0.6) {
            paint({40, 40, 40});
        }
        for (int k = 0; k < 5; ++k) { // the letters, rings and crosses
            const double left = 70 + 22 * k;
            const bool ink = k % 2 == 0 ? std::abs(std::hypot(x - left - 8, y - 34) - 9) < 2.5
                                        : (std::abs(x - left - 3) < 2.5 && y > 14 && y < 46) ||
                                              (std::abs(y - 26) < 2.5 && x > left && x < left + 16);
            if (ink) {
                paint({0, 0, 0});
            }
        }
    };
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    double rgb[3];
                    sample(x + static_cast<double>(sx) / SAMPLES,
                           y + static_cast<double>(sy) / SAMPLES, rgb);
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += rgb[c];
                    }
                }
            }
            for (const double channel : sum) {
                bytes.push_back(static_cast<uint8_t>(std::lround(channel / (SAMPLES * SAMPLES))));
            }
        }
    }
    return bytes;
}

// Mostly white, with black letters, it codes about as well read as 8-bit gray at three times
// its width, each byte predicted from the channel before it; its edges fall at its pixels'
// first bytes, and it is found in its own.
TEST(Scanner, AWideLogoInItsTrueColour) {
    std::vector<uint8_t> file = random_bytes(4000, 18);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> logo = wide_logo_rgb24(560, 60);
    file.insert(file.end(), logo.begin(), logo.end());
    const std::vector<uint8_t> tail = random_bytes(4000, 19);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 7);
    EXPECT_EQ(regions[0].width, 560U);
    EXPECT_LE(distance(regions[0].offset, picture_at), 1680);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, picture_at + logo.size()), 1680);
}

// A dialog's title bar in 4-bit gray, 873 pixels wide, so that its rows end within a byte: a
// framed button at the left, a word of small letters in the middle, a cross at the right, a
// line below and a plain area; the edges softened, each pixel the mean of four by four samples.
std::vector<uint8_t> title_bar_gray4() {
    constexpr uint32_t WIDTH = 873;
    constexpr uint32_t HEIGHT = 75;
    constexpr int SAMPLES = 4;
    const auto level = [](double x, double y) {
        double value = y >= 36 ? 14 : 15;
        if (y >= 43 && y < 44) {
            value = 10;
        }
        if (x > 5 && x < 38 && y > 4 && y < 36) { // the button
            value = std::abs(x - 5.5) < 0.7 || std::abs(x - 37.5) < 0.7 ||
                            std::abs(y - 4.5) < 0.7 || std::abs(y - 35.5) < 0.7
                        ? 10
                        : 14;
        }
        bool ink = std::abs(std::hypot(x - 20, y - 19) - 5) < 1.2 ||
                   (x > 838 && x < 850 &&
                    (std::abs(x - 840 - (y - 18)) < 1 || std::abs(x - 840 + (y - 30)) < 1));
        for (int k = 0; k < 9; ++k) { // rings, crosses and arches
            const double left = 395 + 9 * k;
            if (k % 3 == 0) {
                ink = ink || std::abs(std::hypot(x - left - 3.5, (y - 24) * 1.1) - 3.2) < 0.9;
            } else if (k % 3 == 1) {
                ink = ink || (std::abs(x - left - 1) < 0.9 && y > 17 && y < 28) ||
                      (std::abs(y - 21) < 0.8 && x > left && x < left + 6);
            } else {
                ink = ink || ((std::abs(x - left - 1) < 0.9 || std::abs(x - left - 6) < 0.9) &&
                              y > 20 && y < 28);
            }
        }
        return ink ? 3.0 : value;
    };
    std::vector<uint8_t> bytes((size_t{WIDTH} * HEIGHT + 1) / 2, 0);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            double sum = 0;
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    sum += level(x + static_cast<double>(sx) / SAMPLES,
                                 y + static_cast<double>(sy) / SAMPLES);
                }
            }
            const auto pixel = static_cast<uint8_t>(std::lround(sum / (SAMPLES * SAMPLES)));
            const size_t i = size_t{y} * WIDTH + x;
            bytes[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? pixel << 4 : pixel);
        }
    }
    return bytes;
}

// Nearly all plain, it lines up about as well in rows of 436 bytes (8-bit gray, 16-bit words,
// or its own pixels a pixel short) as in its own of 436 and a half; those code it clearly
// better.
TEST(Scanner, APictureWhoseRowsEndWithinAByteAtItsOwnWidth) {
    std::vector<uint8_t> file = random_bytes(4000, 18);
    const size_t picture_at = file.size();
    const std::vector<uint8_t> picture = title_bar_gray4();
    file.insert(file.end(), picture.begin(), picture.end());
    const std::vector<uint8_t> tail = random_bytes(4000, 19);
    file.insert(file.end(), tail.begin(), tail.end());
    const std::vector<ScanRegion> regions = scan_on_one_thread(file);
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].format, 2);
    EXPECT_EQ(regions[0].width, 873U);
    EXPECT_LE(distance(regions[0].offset, picture_at), 437);
    EXPECT_LE(distance(regions[0].offset + regions[0].length, picture_at + picture.size()), 437);
}

} // namespace
