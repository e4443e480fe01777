#include "widths/pixel_signal.h"

#include "render/converters.h"
#include "render/pixel_formats.h"
#include "widths/width_finder.h"

PixelReader pixel_reader_start(const uint8_t *bytes, size_t length, uint8_t bit, uint16_t format) {
    return PixelReader{bytes, format, 0, bit, region_pixels(length, bit, format)};
}

float pixel_luma(uint32_t pixel) {
    const auto red = static_cast<float>((pixel >> 16) & 0xFF);
    const auto green = static_cast<float>((pixel >> 8) & 0xFF);
    const auto blue = static_cast<float>(pixel & 0xFF);
    return 0.299F * red + 0.587F * green + 0.114F * blue;
}

size_t read_pixels(PixelReader &reader, uint32_t *out, size_t count) {
    const ConvertPixelFn convert = find_convertpixel(32, format_codes[reader.format]);
    const size_t n = count < reader.remaining ? count : static_cast<size_t>(reader.remaining);
    for (size_t i = 0; i < n; ++i) {
        convert(reader.bytes + reader.byte_pos, out + i, reader.byte_pos, reader.bit_pos);
    }
    reader.remaining -= n;
    return n;
}

size_t read_brightness(PixelReader &reader, float *out, size_t count) {
    const ConvertPixelFn convert = find_convertpixel(32, format_codes[reader.format]);
    const size_t n = count < reader.remaining ? count : static_cast<size_t>(reader.remaining);
    for (size_t i = 0; i < n; ++i) {
        uint32_t pixel = 0;
        convert(reader.bytes + reader.byte_pos, &pixel, reader.byte_pos, reader.bit_pos);
        out[i] = pixel_luma(pixel);
    }
    reader.remaining -= n;
    return n;
}
