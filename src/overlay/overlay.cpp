// The screens laid over the picture: help or prompt first, then the info block and zoom.
#include "overlay/overlay.h"

#include <cstddef>
#include <cstdio>

#include "app/view_state.h"
#include "overlay/text.h"
#include "render/pixel_formats.h"

namespace {

// Larger than any formatted element: the longest info block has 81 characters.
constexpr size_t TEXT_BUFFER_SIZE = 128;
// Three times GLYPH_HEIGHT: 3 * 16 = 48.
constexpr uint32_t TEXT_ZOOM_MARGIN = 48; // the zoom line sits below the three info lines
constexpr uint32_t TEXT_HELP_LAYOUT = TEXT_HCENTER + TEXT_VCENTER;
constexpr uint32_t TEXT_PROMPT_LAYOUT = TEXT_LEFT + TEXT_BOTTOM;
constexpr uint32_t TEXT_CORNER_LAYOUT = TEXT_RIGHT + TEXT_TOP + TEXT_BACKWARD;

// The target of one draw_overlay call, bundled for the helpers; buffer is borrowed.
struct Screen {
    uint32_t *buffer;
    uint32_t xres;
    uint32_t yres;
    uint16_t depth;
};

// The characters that snprintf put into a text buffer, from its count.
uint16_t formatted_length(int count) {
    // snprintf returns a negative count on an encoding error; length 0 then stands for no text.
    if (count < 0) {
        return 0;
    }
    // snprintf returns the length the whole text would have had, even when it was cut. A count of
    // 81 stays 81, but 200 becomes 127, the characters that fit before the terminator.
    auto fitted = static_cast<size_t>(count) < TEXT_BUFFER_SIZE ? static_cast<size_t>(count)
                                                                : TEXT_BUFFER_SIZE - 1;
    return static_cast<uint16_t>(fitted);
}

Status print_formatted(const Screen &screen, const char *text, int count, uint32_t y_margin,
                       uint32_t layout) {
    uint16_t length = formatted_length(count);
    return print_text(screen.buffer, text, length, screen.xres, screen.yres, screen.depth, 0,
                      y_margin, layout);
}

// format must hold exactly one %s. With "Width: %s" and the entry "12F" the text is "Width: 12F",
// 10 characters; a null entry leaves just the label.
Status draw_prompt(const Screen &screen, const char *format, const char *entry_text) {
    char text[TEXT_BUFFER_SIZE];
    int count = std::snprintf(text, sizeof text, format, entry_text != nullptr ? entry_text : "");
    return print_formatted(screen, text, count, 0, TEXT_PROMPT_LAYOUT);
}

Status draw_first_element(const Screen &screen, int32_t mode, const char *entry_text) {
    switch (mode) {
    case MODE_HELP:
        return print_text(screen.buffer, HELP_TEXT, HELP_TEXT_LENGTH, screen.xres, screen.yres,
                          screen.depth, 0, 0, TEXT_HELP_LAYOUT);
    case MODE_WIDTH:
        return draw_prompt(screen, "Width: %s", entry_text);
    case MODE_OFFSET:
        return draw_prompt(screen, "Offset: %s", entry_text);
    // Other modes, MODE_VIEW among them, have no first element; ERR_NONE lets the info block
    // follow.
    default:
        return ERR_NONE;
    }
}

// format indexes format_names unchecked, so it must be a valid format number. For offset 255 and
// width 640 the hex form shows 0x0000FF and 0x280, the decimal form 255 and 640; an offset above
// 0xFFFFFF simply takes more digits.
Status draw_info_block(const Screen &screen, uint32_t offset, uint32_t width, uint16_t format,
                       uint8_t hex_display) {
    const char *info_format = hex_display != 0 ? "Format: %s\nOffset: 0x%06X\nWidth: 0x%X"
                                               : "Format: %s\nOffset: %u\nWidth: %u";
    char text[TEXT_BUFFER_SIZE];
    int count = std::snprintf(text, sizeof text, info_format, format_names[format], offset, width);
    return print_formatted(screen, text, count, 0, TEXT_CORNER_LAYOUT);
}

Status draw_zoom_line(const Screen &screen, uint32_t zoom) {
    char text[TEXT_BUFFER_SIZE];
    int count = std::snprintf(text, sizeof text, "Zoom: %uX", zoom);
    return print_formatted(screen, text, count, TEXT_ZOOM_MARGIN, TEXT_CORNER_LAYOUT);
}

} // namespace

// Draws up to three elements in a fixed order and stops at the first status other than ERR_NONE,
// which it returns.
Status draw_overlay(uint32_t *buffer, uint32_t xres, uint32_t yres, uint16_t depth, uint32_t offset,
                    uint32_t width, uint16_t format, uint32_t zoom, int32_t mode,
                    uint8_t info_hidden, uint8_t hex_display, const char *entry_text) {
    Screen screen = {buffer, xres, yres, depth};
    Status status = draw_first_element(screen, mode, entry_text);
    // info_hidden suppresses the info block and the zoom line together, but not the help or
    // prompt, which is already drawn by now.
    if (status != ERR_NONE || info_hidden != 0) {
        return status;
    }
    status = draw_info_block(screen, offset, width, format, hex_display);
    // At zoom 1 the picture is unscaled and the zoom line is left out.
    if (status != ERR_NONE || zoom == 1) {
        return status;
    }
    return draw_zoom_line(screen, zoom);
}
