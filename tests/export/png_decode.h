// Reading back what pixgrub-export wrote, with libpng: the image's pixels as XRGB 8888
// values with a zero top byte, for comparing with the renderer's and the viewer's frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPng {
    bool ok = false;   // an 8-bit RGB PNG, read without error
    std::string error; // why not
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels; // row by row
};

DecodedPng decode_png(const std::string &bytes);
DecodedPng decode_png_file(const std::string &path);

// The same pixels with the top byte dropped, as the PNG holds them.
std::vector<uint32_t> without_top_byte(std::vector<uint32_t> pixels);
