// The key command interpreter. It works only on the fields it is handed and on the entry
// line, so the caller decides how a key's change reaches the other thread.
#include "input/key_commands.h"

#include "app/view_state.h"
#include "input/key_codes.h"
#include "input/number_entry.h"
#include "render/pixel_formats.h"

namespace {

// The fields of one call, handed to the commands as one record.
struct KeyView {
    uint32_t &offset;
    uint8_t &bit;
    uint32_t &width;
    uint16_t &format;
    uint32_t &zoom;
    int32_t &mode;
    uint8_t &redraw;
    uint8_t &quit;
    uint8_t &info_hidden;
    uint8_t &hex_display;
    uint32_t file_size;
};

// ---- The view position -------------------------------------------------------------------
// Steps are worked out in 64 bits: a page of a very wide row is more than 2^32 bytes, and a
// wrapped step would land somewhere short of the end of the file. A step past the 32-bit
// range stops at its top, which the offset clamp then brings down to the file size.

uint32_t saturate_offset(uint64_t offset) {
    return offset > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(offset);
}

uint64_t row_bits(const KeyView &v) {
    return uint64_t{v.width} * format_bits(v.format);
}

// Sixteen rows, which always fill whole bytes.
uint64_t page_bytes(const KeyView &v) {
    return 2 * row_bits(v);
}

void step_forward(KeyView &v, uint64_t bits) {
    uint64_t offset = v.offset + bits / 8;
    auto rest = static_cast<uint8_t>(bits % 8);
    if (rest > v.bit) {
        offset += 1;
        v.bit = v.bit + 8 - rest;
    } else {
        v.bit -= rest;
    }
    v.offset = saturate_offset(offset);
}

// Moves the offset back by whole bytes and the bit up by rest, carrying into the offset;
// the caller has made sure the offset stays above 0 before the carry.
void step_back_inside(KeyView &v, uint64_t bytes, uint8_t rest) {
    v.offset -= static_cast<uint32_t>(bytes);
    v.bit += rest;
    if (v.bit > 7) {
        v.offset -= 1;
        v.bit -= 8;
    }
}

// A row or page step that reaches byte 0 goes to the start of the file; at offset 0 it
// does nothing at all, even where the step would still fit inside byte 0.
bool back_to_start(KeyView &v, uint64_t bytes) {
    if (bytes < v.offset)
        return false;
    if (v.offset != 0) {
        v.offset = 0;
        v.bit = 7;
    }
    return true;
}

void step_backward(KeyView &v, uint64_t bits) {
    if (!back_to_start(v, bits / 8))
        step_back_inside(v, bits / 8, bits % 8);
}

// A pixel step back stays exact inside byte 0: the bit moves up, at most to 7.
void pixel_back(KeyView &v) {
    uint8_t bits = format_bits(v.format);
    uint8_t bytes = bits / 8;
    uint8_t rest = bits % 8;
    if (bytes >= v.offset) {
        v.offset = 0;
        v.bit = v.bit + rest > 7 ? 7 : v.bit + rest;
    } else {
        step_back_inside(v, bytes, rest);
    }
}

void page_forward(KeyView &v) {
    v.offset = saturate_offset(v.offset + page_bytes(v));
}

void page_back(KeyView &v) {
    if (!back_to_start(v, page_bytes(v)))
        v.offset -= static_cast<uint32_t>(page_bytes(v));
}

void byte_forward(KeyView &v) {
    v.offset = saturate_offset(uint64_t{v.offset} + 1);
}

void byte_back(KeyView &v) {
    if (v.offset == 0)
        v.bit = 7;
    else
        v.offset -= 1;
}

// ---- Width, zoom and format --------------------------------------------------------------
// Each returns whether it changed anything. Growing wraps modulo 2^32, and a wrap to 0
// becomes 1.

bool grow_by_one(uint32_t &value) {
    value += 1;
    if (value == 0)
        value = 1;
    return true;
}

bool shrink_to_one(uint32_t &value) {
    if (value <= 1)
        return false;
    value -= 1;
    return true;
}

bool reset_zoom(uint32_t &zoom) {
    if (zoom == 1)
        return false;
    zoom = 1;
    return true;
}

void next_format(KeyView &v) {
    v.format = v.format + 1 == FORMAT_COUNT ? 0 : v.format + 1;
    v.bit = 7;
}

void previous_format(KeyView &v) {
    v.format = v.format == 0 ? FORMAT_COUNT - 1 : v.format - 1;
    v.bit = 7;
}

// ---- The commands of MODE_VIEW -----------------------------------------------------------

bool movement_command(uint8_t key, KeyView &v) {
    switch (key) {
    case KEY_DOWN:
    case 'j':
        step_forward(v, row_bits(v));
        return true;
    case KEY_UP:
    case 'k':
        step_backward(v, row_bits(v));
        return true;
    case KEY_RIGHT:
        step_forward(v, format_bits(v.format));
        return true;
    case KEY_LEFT:
        pixel_back(v);
        return true;
    case KEY_PGDN:
    case 'J':
        page_forward(v);
        return true;
    case KEY_PGUP:
    case 'K':
        page_back(v);
        return true;
    case 'l':
        byte_forward(v);
        return true;
    case 'h':
        byte_back(v);
        return true;
    default:
        return false;
    }
}

// Returns whether the key adds a pending redraw.
bool view_command(uint8_t key, KeyView &v) {
    switch (key) {
    case 'L':
        return grow_by_one(v.width);
    case 'H':
        return shrink_to_one(v.width);
    case '+':
        return grow_by_one(v.zoom);
    case '-':
        return shrink_to_one(v.zoom);
    case '0':
        return reset_zoom(v.zoom);
    case 'p':
        next_format(v);
        return true;
    case 'P':
        previous_format(v);
        return true;
    case 'x':
    case 'X':
        v.hex_display = v.hex_display ? 0 : 1;
        return true;
    case 'v':
    case 'V':
        v.info_hidden = v.info_hidden ? 0 : 1;
        return true;
    case 'w':
    case 'W':
        v.mode = MODE_WIDTH;
        return true;
    case 'o':
    case 'O':
        v.mode = MODE_OFFSET;
        return true;
    case '?':
    case KEY_F1:
        v.mode = MODE_HELP;
        return true;
    case 'q':
    case 'Q':
    case KEY_ESC:
        v.quit = 1;
        return false;
    default:
        return movement_command(key, v);
    }
}

// ---- The clamps --------------------------------------------------------------------------

// Width and offset back inside the file. The pixel count is taken in 64 bits; with a file
// size within the load limit that is the same as 32 bits.
void clamp_view(KeyView &v) {
    if (v.width == 0)
        v.width = 1;
    uint64_t pixels = uint64_t{v.file_size} * 8 / format_bits(v.format);
    if (v.width > pixels)
        v.width = pixels > 0 ? static_cast<uint32_t>(pixels) : 1;
    if (v.offset > v.file_size)
        v.offset = v.file_size;
}

} // namespace

void handle_key(uint8_t key, uint32_t &offset, uint8_t &bit, uint32_t &width, uint16_t &format,
                uint32_t &zoom, int32_t &mode, uint8_t &redraw, uint8_t &quit, uint8_t &info_hidden,
                uint8_t &hex_display, uint32_t file_size) {
    KeyView v{offset, bit,  width,       format,      zoom,     mode,
              redraw, quit, info_hidden, hex_display, file_size};
    if (mode == MODE_VIEW) {
        if (view_command(key, v))
            add_pending_redraw(redraw);
    } else if (mode == MODE_HELP) {
        // Any key closes the help screen; all but its own keys then carry out their command.
        mode = MODE_VIEW;
        add_pending_redraw(redraw);
        if (key != '?' && key != KEY_F1)
            handle_key(key, offset, bit, width, format, zoom, mode, redraw, quit, info_hidden,
                       hex_display, file_size);
    } else if (mode == MODE_WIDTH || mode == MODE_OFFSET) {
        number_entry_key(key, entry_line, mode, redraw, width, offset);
    }
    clamp_view(v);
}
