#include "widths/pixel_signal.h"

#include <algorithm>
#include <cstring>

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

// Whole bytes from the table while at least a byte's pixels are wanted; the copy of a fixed
// size per format compiles to a few moves instead of a call per byte.
template <unsigned PER_BYTE>
static size_t copy_bytes_of(PixelReader &reader, const ByteTable &table, uint32_t *out,
                            size_t wanted) {
    const size_t bytes = wanted / PER_BYTE;
    for (size_t i = 0; i < bytes; ++i) {
        std::memcpy(out + i * PER_BYTE, table.pixels[reader.bytes[reader.byte_pos + i]],
                    PER_BYTE * sizeof(uint32_t));
    }
    reader.byte_pos += static_cast<uint32_t>(bytes);
    return bytes * PER_BYTE;
}

static size_t copy_whole_bytes(PixelReader &reader, const ByteTable &table, unsigned per_byte,
                               uint32_t *out, size_t wanted) {
    switch (per_byte) {
    case 8:
        return copy_bytes_of<8>(reader, table, out, wanted);
    case 4:
        return copy_bytes_of<4>(reader, table, out, wanted);
    default:
        return copy_bytes_of<2>(reader, table, out, wanted);
    }
}

static size_t read_narrow_pixels(PixelReader &reader, uint32_t *out, size_t n) {
    const unsigned bits = format_bits(reader.format);
    const unsigned per_byte = 8U / bits;
    const ConvertPixelFn convert = find_convertpixel(32, format_codes[reader.format]);
    const ByteTable &table = byte_table(reader.format);
    size_t done = 0;
    while (done < n) {
        if (n - done >= per_byte && at_first_field(reader.bit_pos, bits)) {
            done += copy_whole_bytes(reader, table, per_byte, out + done, n - done);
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
