#include "render/renderer.h"

#include <cstddef>
#include <cstring>

#include "render/converters.h"

// Positions in the back buffer are size_t: a line index times the stride of a large screen
// does not fit in 32 bits.

// ---- Geometry of one frame -----------------------------------------------------------------

struct FrameGeometry {
    uint32_t visible_cols; // pixels drawn of each source row
    uint32_t rows;         // whole rows to draw
    uint32_t tail_pixels;  // pixels of the partial row below them, 0 for none
    uint32_t zoom;
    uint32_t xres; // pixels per screen line
};

// The whole pixels readable from (offset, bit) before the end of the file image. For formats
// narrower than a byte the fields of the first byte above the one holding `bit` do not count.
// Computed in 64 bits so that no file size can wrap it; within the file size limit this is
// the same count as in 32 bits.
static uint64_t available_pixels(uint32_t file_size, uint32_t offset, uint8_t bit, uint32_t bpp) {
    const uint64_t bits_left = (uint64_t{file_size} - offset) * 8;
    return bits_left / bpp - (7u - bit) / bpp;
}

static FrameGeometry frame_geometry(uint64_t avail_pixels, uint32_t width, uint32_t xres,
                                    uint32_t yres, uint32_t zoom) {
    FrameGeometry geometry{0, 0, 0, zoom, xres};
    geometry.visible_cols = xres / zoom < width ? xres / zoom : width;
    if (geometry.visible_cols == 0) {
        return geometry; // a zoomed pixel wider than the screen: nothing to draw
    }
    const uint32_t screen_rows = yres / zoom;
    const uint64_t full_rows = avail_pixels / width;
    const uint64_t remainder = avail_pixels - full_rows * width;
    if (full_rows < screen_rows) {
        geometry.rows = static_cast<uint32_t>(full_rows);
        geometry.tail_pixels = static_cast<uint32_t>(
            remainder < geometry.visible_cols ? remainder : geometry.visible_cols);
    } else {
        geometry.rows = screen_rows;
    }
    return geometry;
}

// ---- Drawing -------------------------------------------------------------------------------

struct ConverterPair {
    ConvertPixelFn convert;
    DoublePixelFn double_pixel;
};

// Decodes `count` pixels from `start` into the line at `line`, each `zoom` pixels wide.
static void draw_row_pixels(const uint8_t *file_image, SourceCursor start, uint32_t count,
                            uint32_t zoom, const ConverterPair &pair, uint32_t *line) {
    SourceCursor cursor = start;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t *pixel = line + size_t{k} * zoom;
        pair.convert(file_image + cursor.byte_pos, pixel, cursor.byte_pos, cursor.bit_pos);
        for (uint32_t copy = 1; copy < zoom; ++copy) {
            pair.double_pixel(pixel + copy - 1);
        }
    }
}

// Repeats the zoomed row at `line` on the zoom - 1 lines below it.
static void copy_row_down(uint32_t *line, uint32_t visible_cols, uint32_t zoom, uint32_t xres) {
    const size_t row_bytes = size_t{visible_cols} * zoom * 4;
    for (uint32_t copy = 1; copy < zoom; ++copy) {
        std::memcpy(line + size_t{xres}, line, row_bytes);
        line += xres;
    }
}

// One source row from `start`, `count` pixels of it, standing zoom lines high from `line`.
static void draw_row(const uint8_t *file_image, SourceCursor start, uint32_t count,
                     const FrameGeometry &geometry, const ConverterPair &pair, uint32_t *line) {
    draw_row_pixels(file_image, start, count, geometry.zoom, pair, line);
    copy_row_down(line, geometry.visible_cols, geometry.zoom, geometry.xres);
}

// Moves a row start `width` pixels on, past the pixels of the row that are not drawn.
static void advance_row_start(SourceCursor &start, uint32_t width, uint32_t bpp) {
    const uint64_t row_bits = uint64_t{width} * bpp;
    start.byte_pos += static_cast<uint32_t>(row_bits / 8);
    const uint8_t q = static_cast<uint8_t>(row_bits % 8);
    if (q > start.bit_pos) {
        start.byte_pos += 1;
        start.bit_pos += 8;
    }
    start.bit_pos -= q;
}

// ---- The frame -----------------------------------------------------------------------------

static void clear_frame(uint32_t *back_buffer, uint32_t xres, uint32_t yres, uint16_t depth) {
    const size_t bytes = size_t{xres} * yres * (depth / 8);
    if (bytes > 0) { // an unaccepted screen may have no buffer at all
        std::memset(back_buffer, 0, bytes);
    }
}

Status render_view(const uint8_t *file_image, uint32_t file_size, uint32_t offset, uint8_t bit,
                   uint32_t width, FormatCode format_code, uint32_t *back_buffer, uint32_t xres,
                   uint32_t yres, uint16_t depth, uint32_t zoom) {
    clear_frame(back_buffer, xres, yres, depth);
    if (offset >= file_size) {
        return ERR_NONE; // no data: a black frame, whatever the screen
    }
    const ConverterPair pair{find_convertpixel(depth, format_code), find_doublepixel(depth)};
    if (pair.convert == nullptr || pair.double_pixel == nullptr) {
        return ERR_NO_CONVERTER;
    }
    const uint32_t bpp = format_code & 0xFF;
    const FrameGeometry geometry =
        frame_geometry(available_pixels(file_size, offset, bit, bpp), width, xres, yres, zoom);
    const size_t zoomed_line_pixels = size_t{zoom} * xres;
    SourceCursor start{offset, bit};
    uint32_t *line = back_buffer;
    for (uint32_t row = 0; row < geometry.rows; ++row) {
        draw_row(file_image, start, geometry.visible_cols, geometry, pair, line);
        advance_row_start(start, width, bpp);
        line += zoomed_line_pixels;
    }
    if (geometry.tail_pixels > 0) {
        draw_row(file_image, start, geometry.tail_pixels, geometry, pair, line);
    }
    return ERR_NONE;
}
