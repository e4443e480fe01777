// Whole overlay frames against images kept under data/, which a person has looked at.
// A frame that differs (or has no image yet) is written beside the test binary as
// NAME.actual.ppm, to be looked at and, when right, copied over the kept image.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "app/view_state.h"
#include "overlay/overlay.h"
#include "text_oracle.h"

#ifndef OVERLAY_IMAGE_DIR
#error "OVERLAY_IMAGE_DIR must name the directory of the kept images"
#endif
#ifndef OVERLAY_ACTUAL_DIR
#error "OVERLAY_ACTUAL_DIR must name where differing frames are written"
#endif

namespace {

// Binary PPM (P6), 8 bits per channel; the top byte of a pixel is not kept.
void write_ppm(const std::string &path, const Canvas &canvas) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << canvas.xres << " " << canvas.yres << "\n255\n";
    for (uint32_t pixel : canvas.pixels) {
        char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                       static_cast<char>(pixel)};
        out.write(rgb, 3);
    }
}

std::optional<Canvas> read_ppm(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    uint32_t xres = 0, yres = 0, depth = 0;
    if (!(in >> magic >> xres >> yres >> depth) || magic != "P6" || depth != 255) {
        return std::nullopt;
    }
    in.get(); // the single blank after the header
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Canvas canvas = filled_canvas(xres, yres, 0);
    if (bytes.size() != canvas.pixels.size() * 3) {
        return std::nullopt;
    }
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        auto channel = [&](size_t k) { return static_cast<uint8_t>(bytes[3 * i + k]); };
        canvas.pixels[i] = uint32_t{channel(0)} << 16 | uint32_t{channel(1)} << 8 | channel(2);
    }
    return canvas;
}

struct Frame {
    const char *name;
    uint32_t xres, yres;
    uint32_t offset, width;
    uint16_t format;
    uint32_t zoom;
    int32_t mode;
    uint8_t info_hidden, hex_display;
    const char *entry_text;
};

const Frame FRAMES[] = {
    {"startup_zoom3", 256, 64, 0, 256, 5, 3, MODE_VIEW, 0, 0, ""},
    {"hex_offset_prompt", 288, 96, 0x12345, 0x140, 6, 2, MODE_OFFSET, 0, 1, "+0x1F"},
    {"width_prompt_alone", 160, 32, 0, 256, 5, 1, MODE_WIDTH, 1, 0, "640"},
};

TEST(OverlayFrames, MatchTheKeptImages) {
    for (const Frame &f : FRAMES) {
        Canvas canvas = gradient_canvas(f.xres, f.yres);
        Status status = draw_overlay(canvas.data(), f.xres, f.yres, 32, f.offset, f.width, f.format,
                                     f.zoom, f.mode, f.info_hidden, f.hex_display, f.entry_text);
        EXPECT_EQ(status, ERR_NONE) << f.name;
        std::string kept = std::string(OVERLAY_IMAGE_DIR) + "/" + f.name + ".ppm";
        std::string actual = std::string(OVERLAY_ACTUAL_DIR) + "/" + f.name + ".actual.ppm";
        std::optional<Canvas> expected = read_ppm(kept);
        if (!expected) {
            write_ppm(actual, canvas);
            ADD_FAILURE() << "no image " << kept << "; this frame is in " << actual;
            continue;
        }
        ::testing::AssertionResult same = same_pixels(canvas, *expected);
        if (!same) {
            write_ppm(actual, canvas);
        }
        EXPECT_TRUE(same) << f.name << ", this frame is in " << actual;
    }
}

} // namespace
