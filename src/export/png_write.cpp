#include "export/png_write.h"

#include <cerrno>
#include <csetjmp>
#include <png.h>
#include <vector>

#include "cli/cli_report.h"

namespace {

// libpng reports through these: an error jumps back to write_png with the error number the
// failing stream call left; warnings are of no use to the user.
void on_png_error(png_structp png, png_const_charp /*message*/) {
    int *write_error = static_cast<int *>(png_get_error_ptr(png));
    *write_error = errno;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

void to_rgb(const uint32_t *pixels, uint32_t width, uint8_t *rgb) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t pixel = pixels[x];
        rgb[3 * size_t{x}] = static_cast<uint8_t>(pixel >> 16);
        rgb[3 * size_t{x} + 1] = static_cast<uint8_t>(pixel >> 8);
        rgb[3 * size_t{x} + 2] = static_cast<uint8_t>(pixel);
    }
}

void set_header(png_structp png, png_infop info, const PngImage &image, int level) {
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    // libpng's choice of filter per row: raw binary data would come out a little smaller
    // unfiltered, but a picture found in it (the reason for exporting) ten times smaller.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
}

// The body under libpng's jump: nothing here owns memory but libpng's own structures.
int write_lines(png_structp png, png_infop info, std::FILE *out, const PngImage &image, int level,
                uint8_t *rgb) {
    png_init_io(png, out);
    set_header(png, info, image, level);
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint32_t *pixels = image.line(image.context, y);
        if (pixels == nullptr)
            return EXIT_CLI_NO_MEMORY;
        to_rgb(pixels, image.width, rgb);
        png_write_row(png, rgb);
    }
    png_write_end(png, info);
    return EXIT_CLI_OK;
}

} // namespace

int write_png(std::FILE *out, const PngImage &image, int level, int &write_error) {
    write_error = 0;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(size_t{image.width} * 3);
    } catch (const std::bad_alloc &) {
        return EXIT_CLI_NO_MEMORY;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &write_error, on_png_error, on_png_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return EXIT_CLI_NO_MEMORY;
    }
    // Set only before the jump and read after it: a plain variable would be lost.
    volatile int status = EXIT_CLI_OUTPUT;
    if (setjmp(png_jmpbuf(png)) == 0)
        status = write_lines(png, info, out, image, level, rgb.data());
    png_destroy_write_struct(&png, &info);
    return status;
}
