/*
 * Decodes a region into screen pixels piece by piece: the start picks the format's row decoder and
 * counts the pixels, and each read moves the cursor on.
 */
#include "widths/pixel_signal.h"

#include "render/converters.h"
#include "render/pixel_formats.h"

PixelReader pixel_reader_start(const uint8_t *bytes, size_t length, uint8_t bit, uint16_t format) {
    const RowDecoderEntry *decoders = find_row_decoders(active_row_kernels(), format_codes[format]);
    return PixelReader{bytes, format, SourceCursor{0, bit},
                       pixels_in_bytes(length, bit, format_bits(format)), decoders->decode};
}

size_t read_pixels(PixelReader &reader, uint32_t *out, size_t count) {
    // Near the end the count shrinks to what remains: 100 asked with 30 left gives 30, then 0.
    const size_t n = count < reader.remaining ? count : static_cast<size_t>(reader.remaining);
    if (n > 0) {
        reader.decode(reader.bytes, reader.cursor, n, out);
        advance_cursor(reader.cursor, n, format_bits(reader.format));
        reader.remaining -= n;
    }
    return n;
}
