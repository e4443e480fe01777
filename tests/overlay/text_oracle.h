// What the tests of the text overlay compare against: a picture in (x, y) coordinates, a
// cell painter written pixel by pixel from the glyph rows, and captured stdout.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/status.h"
#include "overlay/font.h"

struct Canvas {
    uint32_t xres;
    uint32_t yres;
    std::vector<uint32_t> pixels;

    uint32_t &at(uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * xres + x]; }
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * xres + x]; }
    uint32_t *data() { return pixels.data(); }
};

inline Canvas filled_canvas(uint32_t xres, uint32_t yres, uint32_t fill) {
    return {xres, yres, std::vector<uint32_t>(static_cast<size_t>(xres) * yres, fill)};
}

// A picture that differs from pixel to pixel, so that a misplaced cell shows; top byte 0
// so that it survives a round trip through a PPM file.
inline Canvas gradient_canvas(uint32_t xres, uint32_t yres) {
    Canvas canvas = filled_canvas(xres, yres, 0);
    for (uint32_t y = 0; y < yres; ++y) {
        for (uint32_t x = 0; x < xres; ++x) {
            uint32_t red = (x * 5 + 40) & 0xFF;
            uint32_t green = (y * 9 + 90) & 0xFF;
            uint32_t blue = ((x + y) * 3) & 0xFF;
            canvas.at(x, y) = red << 16 | green << 8 | blue;
        }
    }
    return canvas;
}

inline uint32_t dimmed(uint32_t pixel) {
    uint32_t red = ((pixel >> 16) & 0xFF) / 8;
    uint32_t green = ((pixel >> 8) & 0xFF) / 8;
    uint32_t blue = (pixel & 0xFF) / 8;
    return red << 16 | green << 8 | blue;
}

inline bool glyph_pixel_set(uint8_t code, uint32_t column, uint32_t row) {
    return (font_glyphs[code - 32][row] & (0x80u >> column)) != 0;
}

// The cell of code with its top-left corner at (x, y), as the screen should show it.
inline void paint_cell(Canvas &canvas, uint32_t x, uint32_t y, uint8_t code) {
    for (uint32_t row = 0; row < 16; ++row) {
        for (uint32_t column = 0; column < 8; ++column) {
            uint32_t &pixel = canvas.at(x + column, y + row);
            pixel = glyph_pixel_set(code, column, row) ? 0x00FFFFFFu : dimmed(pixel);
        }
    }
}

inline void paint_line(Canvas &canvas, uint32_t x, uint32_t y, const std::string &line) {
    for (size_t i = 0; i < line.size(); ++i) {
        paint_cell(canvas, x + static_cast<uint32_t>(8 * i), y, static_cast<uint8_t>(line[i]));
    }
}

// A line whose last cell ends right_margin pixels from the right edge.
inline void paint_line_right(Canvas &canvas, uint32_t y, const std::string &line,
                             uint32_t right_margin = 0) {
    paint_line(canvas, canvas.xres - right_margin - static_cast<uint32_t>(8 * line.size()), y,
               line);
}

inline ::testing::AssertionResult same_pixels(const Canvas &actual, const Canvas &expected) {
    if (actual.xres != expected.xres || actual.yres != expected.yres) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    size_t wrong = 0;
    std::string first;
    for (uint32_t y = 0; y < actual.yres; ++y) {
        for (uint32_t x = 0; x < actual.xres; ++x) {
            if (actual.at(x, y) != expected.at(x, y) && wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "first at (%u, %u): 0x%08X, expected 0x%08X", x, y,
                              actual.at(x, y), expected.at(x, y));
                first = text;
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " pixels differ, " << first;
}

struct Printed {
    Status status;
    std::string out;
};

// Runs a drawing call and keeps what it printed on stdout.
template <typename Call> Printed capture_stdout(Call call) {
    ::testing::internal::CaptureStdout();
    Status status = call();
    std::fflush(stdout);
    return {status, ::testing::internal::GetCapturedStdout()};
}

inline const char *const NO_PRINTCHAR_LINE = "pixgrub: No printchar() function was found\n";
inline const char *const TOO_LARGE_LINE = "pixgrub: Text was too large to print\n";
