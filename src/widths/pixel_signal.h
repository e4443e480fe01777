// A region of bytes read in one pixel format as a run of screen pixels, block by block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/row_kernels.h"

// Reads the pixels of one format from a start position onwards with the viewer's own row
// decoders.
struct PixelReader {
    const uint8_t *bytes;
    uint16_t format;
    SourceCursor cursor;
    uint64_t remaining; // pixels still to read
    DecodeRowFn decode;
};

PixelReader pixel_reader_start(const uint8_t *bytes, size_t length, uint8_t bit, uint16_t format);

// Fills up to count screen pixels (XRGB 8888, as the viewer shows them) and returns how many
// it wrote.
size_t read_pixels(PixelReader &reader, uint32_t *out, size_t count);

// Brightness 0..255 of a screen pixel, the weights of the usual luma.
inline float pixel_luma(uint32_t pixel) {
    const auto red = static_cast<float>((pixel >> 16) & 0xFF);
    const auto green = static_cast<float>((pixel >> 8) & 0xFF);
    const auto blue = static_cast<float>(pixel & 0xFF);
    return 0.299F * red + 0.587F * green + 0.114F * blue;
}
