// Writing an 8-bit RGB PNG from lines of XRGB 8888 pixels, whose top byte carries no colour.
#pragma once

#include <cstdint>
#include <cstdio>

// Line y of the image (asked for in order from 0), valid until the next call; nullptr when
// it cannot be drawn for want of memory.
using PngLineFn = const uint32_t *(*)(void *context, uint32_t y);

struct PngImage {
    uint32_t width;
    uint32_t height;
    PngLineFn line;
    void *context;
};

// zlib's level 1, its fastest: level 6 takes about twice as long on a full-HD frame of
// binary data for a tenth fewer bytes (bench/png_bench.cpp).
constexpr int PNG_EXPORT_LEVEL = 1;

// Writes the image to out. Returns EXIT_CLI_OK; EXIT_CLI_OUTPUT when libpng or the stream
// failed, with the stream's error number in write_error (0 for none); or EXIT_CLI_NO_MEMORY
// when a line could not be drawn.
int write_png(std::FILE *out, const PngImage &image, int level, int &write_error);
