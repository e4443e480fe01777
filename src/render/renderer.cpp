#include "render/renderer.h"

#include <cstddef>
#include <cstring>

#include "render/converters.h"
#include "render/pixel_formats.h"
#include "render/row_kernels.h"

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

// At zoom > 1 a row is decoded in pieces of this many pixels into a scratch line on the
// stack, and each piece widened into the back buffer.
static constexpr size_t ZOOM_PIECE_PIXELS = 512;

struct RowPainter {
    DecodeRowFn decode;
    DecodeRowFn decode_into_frame;
    WidenPixelsFn widen;
    uint32_t bpp;
};

// Decodes `count` pixels from `start` into the line at `line`, each `zoom` pixels wide. Each
// source pixel is decoded once; the zoomed copies are copies of the decoded pixel.
static void draw_row_pixels(const uint8_t *file_image, SourceCursor start, uint32_t count,
                            uint32_t zoom, const RowPainter &painter, uint32_t *line) {
    if (zoom == 1) {
        painter.decode_into_frame(file_image, start, count, line);
        return;
    }
    uint32_t piece[ZOOM_PIECE_PIXELS];
    for (size_t done = 0; done < count; done += ZOOM_PIECE_PIXELS) {
        const size_t pixels = count - done < ZOOM_PIECE_PIXELS ? count - done : ZOOM_PIECE_PIXELS;
        painter.decode(file_image, start, pixels, piece);
        painter.widen(piece, pixels, zoom, line + done * zoom);
        advance_cursor(start, pixels, painter.bpp);
    }
}

// Repeats the first `pixels` pixels of the line at `line` on the zoom - 1 lines below it.
static void copy_row_down(uint32_t *line, size_t pixels, uint32_t zoom, uint32_t xres) {
    for (uint32_t copy = 1; copy < zoom; ++copy) {
        std::memcpy(line + size_t{xres}, line, pixels * 4);
        line += xres;
    }
}

// Blackens each of `lines` lines from `line` on, right of its first `drawn` pixels.
static void clear_right_of(uint32_t *line, size_t drawn, uint32_t lines, uint32_t xres) {
    if (drawn >= xres) {
        return;
    }
    for (uint32_t y = 0; y < lines; ++y) {
        std::memset(line + size_t{y} * xres + drawn, 0, (xres - drawn) * 4);
    }
}

// One source row from `start`, `count` pixels of it, standing zoom lines high from `line`,
// with the rest of those lines black.
static void draw_row(const uint8_t *file_image, SourceCursor start, uint32_t count,
                     const FrameGeometry &geometry, const RowPainter &painter, uint32_t *line) {
    const size_t drawn = size_t{count} * geometry.zoom;
    draw_row_pixels(file_image, start, count, geometry.zoom, painter, line);
    copy_row_down(line, drawn, geometry.zoom, geometry.xres);
    clear_right_of(line, drawn, geometry.zoom, geometry.xres);
}

// ---- The frame -----------------------------------------------------------------------------

static void clear_frame(uint32_t *back_buffer, uint32_t xres, uint32_t yres, uint16_t depth) {
    const size_t bytes = size_t{xres} * yres * (depth / 8);
    if (bytes > 0) { // an unaccepted screen may have no buffer at all
        std::memset(back_buffer, 0, bytes);
    }
}

// Only what the picture leaves uncovered is cleared: the right of each drawn line, and the
// lines below the last drawn row.
Status render_view(const uint8_t *file_image, uint32_t file_size, uint32_t offset, uint8_t bit,
                   uint32_t width, FormatCode format_code, uint32_t *back_buffer, uint32_t xres,
                   uint32_t yres, uint16_t depth, uint32_t zoom) {
    if (offset >= file_size) {
        clear_frame(back_buffer, xres, yres, depth);
        return ERR_NONE; // no data: a black frame, whatever the screen
    }
    const RowKernels &kernels = active_row_kernels();
    const RowDecoderEntry *decoders = find_row_decoders(kernels, format_code);
    if (find_convertpixel(depth, format_code) == nullptr || find_doublepixel(depth) == nullptr ||
        decoders == nullptr) {
        clear_frame(back_buffer, xres, yres, depth);
        return ERR_NO_CONVERTER;
    }
    const uint32_t bpp = format_code & 0xFFu;
    const RowPainter painter{decoders->decode, decoders->decode_into_frame, kernels.widen, bpp};
    const FrameGeometry geometry = frame_geometry(
        pixels_in_bytes(uint64_t{file_size} - offset, bit, bpp), width, xres, yres, zoom);
    const size_t zoomed_line_pixels = size_t{zoom} * xres;
    SourceCursor start{offset, bit};
    uint32_t *line = back_buffer;
    uint32_t drawn_lines = 0;
    for (uint32_t row = 0; row < geometry.rows; ++row) {
        draw_row(file_image, start, geometry.visible_cols, geometry, painter, line);
        advance_cursor(start, width, painter.bpp);
        line += zoomed_line_pixels;
        drawn_lines += zoom;
    }
    if (geometry.tail_pixels > 0) {
        draw_row(file_image, start, geometry.tail_pixels, geometry, painter, line);
        drawn_lines += zoom;
    }
    clear_frame(back_buffer + size_t{drawn_lines} * xres, xres, yres - drawn_lines, depth);
    kernels.end_frame();
    return ERR_NONE;
}
