// Glyph cells and text placement in the back buffer.
#include "overlay/text.h"

#include <cstddef>
#include <cstdio>

#include "overlay/font.h"

namespace {

constexpr uint32_t TEXT_INK = 0x00FFFFFF;       // a set glyph bit
constexpr uint32_t TEXT_DIM_MASK = 0x001F1F1F;  // each channel divided by 8, top byte cleared
constexpr uint16_t TEXT_DEPTH = 32;             // the only screen depth with a printchar
constexpr uint32_t TEXT_HORIZONTAL_FIELD = 0x3; // layout bits 0-1
constexpr uint32_t TEXT_VERTICAL_FIELD = 0xC;   // layout bits 2-3
constexpr uint32_t TEXT_ORDER_SHIFT = 4;        // layout bits 4-7
constexpr uint32_t TEXT_ORDER_FIELD = 0xF;
constexpr uint32_t TEXT_ORDER_FORWARD = 0;
constexpr uint32_t TEXT_ORDER_BACKWARD = 1;
constexpr uint8_t TEXT_NEWLINE = 10;

struct TextExtent {
    uint32_t widest; // pixels of the widest line
    uint32_t height; // rows of all lines
};

// Where drawing happens. Positions are signed and wide so that a cell placed off the
// screen by an odd pairing of flags is recognised instead of wrapping into a real pixel.
struct TextCanvas {
    uint32_t *buffer;
    uint32_t xres;
    uint32_t yres;
    int64_t line_step; // rows from one line to the next: 16 down, or 16 up from the bottom
};

bool is_drawn_code(uint8_t code) {
    return code >= FONT_FIRST_CODE && code <= 126;
}

TextExtent measure_text(const uint8_t *text, uint16_t length) {
    TextExtent extent = {0, GLYPH_HEIGHT};
    uint32_t line_width = 0;
    for (uint16_t i = 0; i < length; ++i) {
        if (is_drawn_code(text[i])) {
            line_width += GLYPH_WIDTH;
        } else if (text[i] == TEXT_NEWLINE) {
            extent.height += GLYPH_HEIGHT;
            extent.widest = line_width > extent.widest ? line_width : extent.widest;
            line_width = 0;
        }
    }
    extent.widest = line_width > extent.widest ? line_width : extent.widest;
    return extent;
}

// Summed in 64 bits: a margin near the top of the 32-bit range must not wrap into a fit.
bool text_fits(TextExtent extent, uint32_t xres, uint32_t yres, uint32_t x_margin,
               uint32_t y_margin) {
    return uint64_t{x_margin} + extent.widest <= xres && uint64_t{y_margin} + extent.height <= yres;
}

int64_t start_column(uint32_t layout, TextExtent extent, uint32_t xres, uint32_t x_margin) {
    switch (layout & TEXT_HORIZONTAL_FIELD) {
    case TEXT_LEFT:
        return x_margin;
    case TEXT_HCENTER:
        return int64_t{xres / 2} - extent.widest / 2;
    case TEXT_RIGHT:
        return int64_t{xres} - GLYPH_WIDTH - x_margin;
    default:
        return 0;
    }
}

int64_t start_row(uint32_t layout, TextExtent extent, uint32_t yres, uint32_t y_margin) {
    switch (layout & TEXT_VERTICAL_FIELD) {
    case TEXT_TOP:
        return y_margin;
    case TEXT_VCENTER:
        return int64_t{yres / 2} - extent.height / 2;
    case TEXT_BOTTOM:
        return int64_t{yres} - GLYPH_HEIGHT - y_margin;
    default:
        return 0;
    }
}

// Cells that do not lie wholly on the screen are left out; the layouts the overlay uses
// never produce one, the others would otherwise reach past a row's end or the buffer's.
void draw_cell(const TextCanvas &canvas, int64_t x, int64_t y, uint8_t code) {
    if (x < 0 || y < 0 || x + GLYPH_WIDTH > canvas.xres || y + GLYPH_HEIGHT > canvas.yres) {
        return;
    }
    size_t index = static_cast<size_t>(y) * canvas.xres + static_cast<size_t>(x);
    printchar(canvas.buffer + index, canvas.xres, code);
}

void draw_forward(const TextCanvas &canvas, const uint8_t *text, uint16_t length, int64_t x,
                  int64_t y) {
    int64_t pen = x;
    for (uint16_t i = 0; i < length; ++i) {
        if (is_drawn_code(text[i])) {
            draw_cell(canvas, pen, y, text[i]);
            pen += GLYPH_WIDTH;
        } else if (text[i] == TEXT_NEWLINE) {
            y += canvas.line_step;
            pen = x;
        }
    }
}

void draw_backward(const TextCanvas &canvas, const uint8_t *text, uint16_t length, int64_t x,
                   int64_t y) {
    int64_t pen = x;
    for (uint16_t i = length; i > 0; --i) {
        uint8_t code = text[i - 1];
        if (is_drawn_code(code)) {
            draw_cell(canvas, pen, y, code);
            pen -= GLYPH_WIDTH;
        } else if (code == TEXT_NEWLINE) {
            y += canvas.line_step;
            pen = x;
        }
    }
}

} // namespace

void printchar(uint32_t *cell, uint32_t stride, uint8_t code) {
    const uint8_t *glyph = font_glyphs[code - FONT_FIRST_CODE];
    for (unsigned row = 0; row < GLYPH_HEIGHT; ++row) {
        uint32_t *pixel = cell + static_cast<size_t>(row) * stride;
        for (unsigned column = 0; column < GLYPH_WIDTH; ++column) {
            bool ink = (glyph[row] >> (7 - column)) & 1;
            pixel[column] = ink ? TEXT_INK : (pixel[column] >> 3) & TEXT_DIM_MASK;
        }
    }
}

Status print_text(uint32_t *buffer, const char *text, uint16_t length, uint32_t xres, uint32_t yres,
                  uint16_t depth, uint32_t x_margin, uint32_t y_margin, uint32_t layout) {
    if (depth != TEXT_DEPTH) {
        std::puts("pixgrub: No printchar() function was found");
        return ERR_REPORTED;
    }
    const auto *codes = reinterpret_cast<const uint8_t *>(text);
    TextExtent extent = measure_text(codes, length);
    if (!text_fits(extent, xres, yres, x_margin, y_margin)) {
        std::puts("pixgrub: Text was too large to print");
        return ERR_REPORTED;
    }
    bool from_bottom = (layout & TEXT_VERTICAL_FIELD) == TEXT_BOTTOM;
    TextCanvas canvas = {buffer, xres, yres, from_bottom ? -int64_t{GLYPH_HEIGHT} : GLYPH_HEIGHT};
    int64_t x = start_column(layout, extent, xres, x_margin);
    int64_t y = start_row(layout, extent, yres, y_margin);
    uint32_t order = (layout >> TEXT_ORDER_SHIFT) & TEXT_ORDER_FIELD;
    if (order == TEXT_ORDER_FORWARD) {
        draw_forward(canvas, codes, length, x, y);
    } else if (order == TEXT_ORDER_BACKWARD) {
        draw_backward(canvas, codes, length, x, y);
    }
    return ERR_NONE;
}
