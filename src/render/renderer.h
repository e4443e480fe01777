// Paints the view of the file into the back buffer.
#pragma once

#include <cstdint>

#include "app/status.h"
#include "render/pixel_formats.h"

// Clears the first xres * yres * (depth / 8) bytes of back_buffer, then draws the run of
// pixels from (offset, bit) in rows of width pixels, each pixel zoom x zoom screen pixels.
// Returns 0, or ERR_NO_CONVERTER when the depth and format have no converter.
// width and zoom are at least 1; bit is 7 to 0; offset may equal or pass file_size.
Status render_view(const uint8_t *file_image, uint32_t file_size, uint32_t offset, uint8_t bit,
                   uint32_t width, FormatCode format_code, uint32_t *back_buffer, uint32_t xres,
                   uint32_t yres, uint16_t depth, uint32_t zoom);
