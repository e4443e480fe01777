#include "widths/pixel_signal.h"

#include <algorithm>

#include "render/converters.h"
#include "render/pixel_formats.h"

PixelReader pixel_reader_start(const uint8_t *bytes, size_t length, uint8_t bit, uint16_t format) {
    return PixelReader{bytes, format, 0, bit, pixels_in_bytes(length, bit, format_bits(format))};
}

float pixel_luma(uint32_t pixel) {
    const auto red = static_cast<float>((pixel >> 16) & 0xFF);
    const auto green = static_cast<float>((pixel >> 8) & 0xFF);
    const auto blue = static_cast<float>(pixel & 0xFF);
    return 0.299F * red + 0.587F * green + 0.114F * blue;
}

// ---- Whole bytes of the narrow formats at once ---------------------------------------------
// The viewer's converters are the definition; for the formats narrower than a byte, a byte
// read from its first field yields the same pixels every time, so they come from a table made
// with the converters themselves, and only the partial bytes at the ends go through them.

constexpr uint16_t NARROW_FORMATS = 4; // indices 0..3: 1, 2, 4 and swapped 4 bits

struct ByteTable {
    uint32_t pixels[256][8];
};

static ByteTable make_byte_table(uint16_t format) {
    ByteTable table{};
    const ConvertPixelFn convert = find_convertpixel(32, format_codes[format]);
    const unsigned per_byte = 8U / format_bits(format);
    for (unsigned value = 0; value < 256; ++value) {
        const auto byte = static_cast<uint8_t>(value);
        uint32_t byte_pos = 0;
        uint8_t bit_pos = 7;
        for (unsigned i = 0; i < per_byte; ++i) {
            convert(&byte, &table.pixels[value][i], byte_pos, bit_pos);
            byte_pos = 0; // every field of the table's byte comes from that one byte
        }
    }
    return table;
}

static const ByteTable &byte_table(uint16_t format) {
    static const ByteTable tables[NARROW_FORMATS] = {make_byte_table(0), make_byte_table(1),
                                                     make_byte_table(2), make_byte_table(3)};
    return tables[format];
}

// Whether the cursor stands in the first field of its byte, so that the byte's fields are
// read in the table's order from there.
static bool at_first_field(uint8_t bit_pos, unsigned bits) {
    return 7U - bit_pos < bits;
}

static size_t read_narrow_pixels(PixelReader &reader, uint32_t *out, size_t n) {
    const unsigned bits = format_bits(reader.format);
    const unsigned per_byte = 8U / bits;
    const ConvertPixelFn convert = find_convertpixel(32, format_codes[reader.format]);
    const ByteTable &table = byte_table(reader.format);
    size_t done = 0;
    while (done < n) {
        if (n - done >= per_byte && at_first_field(reader.bit_pos, bits)) {
            const uint32_t *pixels = table.pixels[reader.bytes[reader.byte_pos]];
            std::copy(pixels, pixels + per_byte, out + done);
            ++reader.byte_pos;
            done += per_byte;
            continue;
        }
        convert(reader.bytes + reader.byte_pos, out + done, reader.byte_pos, reader.bit_pos);
        ++done;
    }
    return n;
}

size_t read_pixels(PixelReader &reader, uint32_t *out, size_t count) {
    const size_t n = count < reader.remaining ? count : static_cast<size_t>(reader.remaining);
    reader.remaining -= n;
    if (reader.format < NARROW_FORMATS) {
        return read_narrow_pixels(reader, out, n);
    }
    const ConvertPixelFn convert = find_convertpixel(32, format_codes[reader.format]);
    for (size_t i = 0; i < n; ++i) {
        convert(reader.bytes + reader.byte_pos, out + i, reader.byte_pos, reader.bit_pos);
    }
    return n;
}
