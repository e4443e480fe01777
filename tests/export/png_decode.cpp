/*
 * Decodes a PNG held in memory with libpng and packs each pixel into one 32-bit value. A Reader
 * serves libpng both as the input and as the place for its error text, and any error jumps back to
 * the setjmp in decode_png, which frees libpng's structures and reports the failure in the result.
 * The check is strict: other colour types or depths, interlacing, and bytes after the image all
 * count as failures.
 */
#include "export/png_decode.h"

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <png.h>

namespace {

// Only borrows the bytes, which must outlive the decoding; at never passes their size.
struct Reader {
    const std::string *bytes;
    size_t at;
    std::string error;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto *reader = static_cast<Reader *>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to at, so a huge count cannot overflow.
    // png_error does not return.
    if (reader->bytes->size() - reader->at < count)
        png_error(png, "the file ends early");
    std::memcpy(out, reader->bytes->data() + reader->at, count);
    reader->at += count;
}

// libpng requires that this never returns, so the message is stored before the jump.
void on_error(png_structp png, png_const_charp message) {
    static_cast<Reader *>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp /*png*/, png_const_charp /*message*/) {}

void read_image(png_structp png, png_infop info, DecodedPng &image) {
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    // The row buffer below has 3 bytes a pixel, so any other layout must be refused before a row
    // is read.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8 ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        png_error(png, "not an 8-bit RGB image without interlace");
    std::vector<uint8_t> row(size_t{image.width} * 3);
    image.pixels.resize(size_t{image.width} * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t *rgb = &row[size_t{x} * 3];
            // The bytes 0x12, 0x34, 0x56 become 0x123456.
            image.pixels[size_t{y} * image.width + x] =
                uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
        }
    }
    // Reads on through the final chunk, which the check for trailing bytes in decode_png relies
    // on.
    png_read_end(png, nullptr);
    image.ok = true;
}

} // namespace

DecodedPng decode_png(const std::string &bytes) {
    DecodedPng image;
    Reader reader{&bytes, 0, ""};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    png_infop info = png_create_info_struct(png);
    // The tests' images are taller than libpng's default limit of a million lines.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_read_fn(png, &reader, read_bytes);
    // setjmp gives 0 on the first pass and nonzero after on_error jumps, which leads straight to
    // the cleanup.
    if (setjmp(png_jmpbuf(png)) == 0)
        read_image(png, info, image);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!image.ok)
        image.error = reader.error;
    if (image.ok && reader.at != bytes.size()) {
        image.ok = false;
        image.error = "bytes after the end of the image";
    }
    return image;
}

DecodedPng decode_png_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        DecodedPng none;
        none.error = "cannot open " + path;
        return none;
    }
    return decode_png(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::vector<uint32_t> without_top_byte(std::vector<uint32_t> pixels) {
    for (uint32_t &pixel : pixels)
        pixel &= 0xFFFFFF;
    return pixels;
}
