// Text drawing with arbitrary text, screen size, margins, layout and depth on a buffer of
// exactly the screen's size, so that any write outside the screen is caught; and whole
// overlays with arbitrary view values and prompt text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "overlay/overlay.h"
#include "overlay/text.h"
#include "render/pixel_formats.h"

namespace {

// Hands out the fuzzer's bytes as values; past the end it gives zeros.
struct FuzzInput {
    const uint8_t *data;
    size_t size;

    uint32_t take(size_t bytes) {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            value = value << 8 | (size > 0 ? *data : 0);
            if (size > 0) {
                ++data;
                --size;
            }
        }
        return value;
    }
};

// Mostly small margins, where text still fits; sometimes any 32-bit value.
uint32_t take_margin(FuzzInput &input) {
    uint32_t kind = input.take(1);
    return kind & 1 ? input.take(4) : input.take(1) % 96;
}

void fuzz_print_text(FuzzInput &input) {
    uint32_t xres = input.take(2) % 320 + 1;
    uint32_t yres = input.take(2) % 256 + 1;
    uint32_t x_margin = take_margin(input);
    uint32_t y_margin = take_margin(input);
    uint32_t layout = input.take(1) & 1 ? input.take(4) : input.take(1);
    uint32_t depth_byte = input.take(1);
    auto depth = static_cast<uint16_t>(depth_byte & 1 ? 32 : depth_byte);
    auto length = static_cast<uint16_t>(input.size > 0xFFFF ? 0xFFFF : input.size);
    std::vector<char> text(input.data, input.data + length); // exactly sized too
    std::vector<uint32_t> screen(static_cast<size_t>(xres) * yres, 0x00808080);
    print_text(screen.data(), text.data(), length, xres, yres, depth, x_margin, y_margin, layout);
}

void fuzz_draw_overlay(FuzzInput &input) {
    uint32_t xres = input.take(2) % 700 + 1;
    uint32_t yres = input.take(2) % 500 + 1;
    uint32_t offset = input.take(4);
    uint32_t width = input.take(4);
    auto format = static_cast<uint16_t>(input.take(1) % FORMAT_COUNT);
    uint32_t zoom = input.take(4);
    auto mode = static_cast<int32_t>(input.take(1) % 5);
    auto info_hidden = static_cast<uint8_t>(input.take(1) & 1);
    auto hex_display = static_cast<uint8_t>(input.take(1) & 1);
    char entry_text[64] = {};
    std::memcpy(entry_text, input.data, input.size < 63 ? input.size : 63);
    std::vector<uint32_t> screen(static_cast<size_t>(xres) * yres, 0x00808080);
    draw_overlay(screen.data(), xres, yres, 32, offset, width, format, zoom, mode, info_hidden,
                 hex_display, entry_text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Most inputs do not fit and print why; the lines are of no use here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input = {data, size};
    if (input.take(1) & 1) {
        fuzz_draw_overlay(input);
    } else {
        fuzz_print_text(input);
    }
    return 0;
}
