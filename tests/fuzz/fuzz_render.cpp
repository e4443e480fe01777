// Fuzzes render_view over geometry and data, with the file image and the back buffer
// allocated at exactly their sizes so that the sanitizers see any access past either end.
// Every pixel of a drawn frame is checked against the oracle, and the frames of all the
// instruction-set variants of the row loops that the processor supports against each other.
// Input: a 16-byte view header, then the file image.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/renderer.h"
#include "render/row_kernels.h"
#include "support/render_oracle.h"

struct FuzzView {
    uint32_t offset;
    uint8_t bit;
    uint32_t width;
    FormatCode code;
    uint32_t xres;
    uint32_t yres;
    uint16_t depth;
    uint32_t zoom;
};

static constexpr size_t HEADER_SIZE = 16;

static uint32_t read_u32(const uint8_t *bytes) {
    return bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Mostly small values that draw something, now and then the extremes.
static uint32_t pick_zoom(uint8_t selector, uint32_t xres) {
    if (selector < 240) {
        return 1 + selector % 9;
    }
    if (selector < 248) {
        const int64_t near_width = int64_t{xres} + selector - 244; // xres - 4 to xres + 3
        return near_width < 1 ? 1 : static_cast<uint32_t>(near_width);
    }
    return 0xFFFFFFFFu - (selector - 248);
}

static uint32_t pick_width(uint32_t raw) {
    return (raw & 0x80000000u) ? raw : 1 + raw % 2048;
}

static uint32_t pick_offset(uint32_t raw, uint32_t file_size) {
    return (raw & 0x80000000u) ? raw : raw % (file_size + 3);
}

static FormatCode pick_code(uint8_t selector, const uint8_t *raw) {
    static const FormatCode codes[] = {0x0001, 0x0002, 0x0004, 0x1004, 0x0008,
                                       0x0010, 0x0110, 0x0018, 0x0020};
    return selector < 240 ? codes[selector % 9] : FormatCode(raw[0] | raw[1] << 8);
}

static uint16_t pick_depth(uint8_t selector) {
    static const uint16_t depths[] = {32, 32, 32, 32, 32, 0, 8, 16, 24};
    return depths[selector % 9];
}

static FuzzView read_view(const uint8_t *header, uint32_t file_size) {
    FuzzView view{};
    view.xres = header[0] | (header[1] & 1u) << 8; // 0 to 511
    view.yres = header[2] % 160;
    view.zoom = pick_zoom(header[3], view.xres);
    view.width = pick_width(read_u32(header + 4));
    view.offset = pick_offset(read_u32(header + 8), file_size);
    view.bit = header[12] & 7;
    view.code = pick_code(header[13], header + 14);
    view.depth = pick_depth(header[1] >> 1);
    return view;
}

// At depth 32 every pixel is the oracle's, the margins' black included.
static bool frame_matches_oracle(const uint8_t *file_image, uint32_t file_size,
                                 const uint32_t *frame, const FuzzView &fuzz) {
    const View view{file_size, fuzz.offset, fuzz.bit,  fuzz.width,
                    fuzz.code, fuzz.xres,   fuzz.yres, fuzz.zoom};
    for (uint32_t y = 0; y < view.yres; ++y) {
        for (uint32_t x = 0; x < view.xres; ++x) {
            if (frame[size_t{y} * view.xres + x] != oracle_screen_pixel(file_image, view, x, y)) {
                return false;
            }
        }
    }
    return true;
}

// Renders into a frame full of garbage, which the clear and the drawing must overwrite, and
// returns whether anything was drawn.
static bool render_checked(const uint8_t *file_image, uint32_t file_size, const FuzzView &view,
                           uint32_t *frame, size_t frame_bytes) {
    if (frame_bytes > 0) {
        std::memset(frame, 0xA5, frame_bytes);
    }
    const Status status =
        render_view(file_image, file_size, view.offset, view.bit, view.width, view.code, frame,
                    view.xres, view.yres, view.depth, view.zoom);
    const bool drew = status == ERR_NONE && view.offset < file_size && view.depth == 32;
    if (status != ERR_NONE && status != ERR_NO_CONVERTER) {
        __builtin_trap();
    }
    for (size_t i = 0; !drew && i < frame_bytes; ++i) {
        if (reinterpret_cast<const uint8_t *>(frame)[i] != 0) {
            __builtin_trap(); // a frame without drawing is all black
        }
    }
    return drew;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEADER_SIZE) {
        return 0;
    }
    const uint32_t file_size = static_cast<uint32_t>(size - HEADER_SIZE);
    const FuzzView view = read_view(data, file_size);

    uint8_t *file_image = static_cast<uint8_t *>(std::malloc(file_size));
    if (file_size > 0) {
        std::memcpy(file_image, data + HEADER_SIZE, file_size);
    }
    const size_t frame_bytes = size_t{view.xres} * view.yres * (view.depth / 8);
    uint32_t *frame = static_cast<uint32_t *>(std::malloc(frame_bytes));
    uint32_t *first_frame = static_cast<uint32_t *>(std::malloc(frame_bytes));
    // The frame of the first variant is checked against the oracle pixel by pixel; every
    // other variant must draw exactly the same bytes.
    const RowVariant best = active_row_variant();
    bool first = true;
    for (uint8_t v = 0; v < ROW_VARIANT_COUNT; ++v) {
        if (!row_variant_supported(static_cast<RowVariant>(v))) {
            continue;
        }
        force_row_variant(static_cast<RowVariant>(v));
        const bool drew = render_checked(file_image, file_size, view, frame, frame_bytes);
        if (first) {
            if (drew && !frame_matches_oracle(file_image, file_size, frame, view)) {
                __builtin_trap();
            }
            if (frame_bytes > 0) {
                std::memcpy(first_frame, frame, frame_bytes);
            }
            first = false;
        } else if (frame_bytes > 0 && std::memcmp(first_frame, frame, frame_bytes) != 0) {
            __builtin_trap();
        }
    }
    force_row_variant(best);
    std::free(first_frame);
    std::free(frame);
    std::free(file_image);
    return 0;
}
