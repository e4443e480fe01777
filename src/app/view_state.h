// The view values shared by the key reader thread and the main loop.
#pragma once

#include <cstdint>
#include <mutex>

#include "app/status.h"

// Input modes.
constexpr int32_t MODE_VIEW = 0;
constexpr int32_t MODE_HELP = 1;
constexpr int32_t MODE_WIDTH = 2;
constexpr int32_t MODE_OFFSET = 3;

struct ViewState {
    uint32_t offset;     // byte of the first shown pixel
    uint8_t bit;         // bit 7..0 inside that byte where the first pixel begins
    uint32_t width;      // pixels per row, before zoom
    uint16_t format;     // index into the pixel format table
    uint32_t zoom;       // integer magnification, at least 1
    int32_t mode;        // MODE_*
    uint8_t redraw;      // pending redraws, counted modulo 256
    uint8_t quit;        // set to 1 when the program is to end
    uint8_t info_hidden; // the info block is not drawn
    uint8_t hex_display; // the overlay shows numbers in hexadecimal
    Status status;       // failure posted by the key reader
};

// What the key reader thread is handed: the view fields it works on and the file size.
struct KeyReaderArgs {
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
    Status &status;
    uint32_t file_size;
};

// The text typed at the width and offset prompts.
constexpr uint16_t ENTRY_MAX = 63;
struct EntryLine {
    char entry_text[ENTRY_MAX + 1];
    uint16_t entry_len;
};

extern EntryLine entry_line;

// Held around each key's whole change (with its clamps and pending redraw) and around
// the main loop's reading of the fields, so that a frame never sees half a key.
extern std::mutex view_mutex;

// Adds one pending redraw. The count stops at 255 instead of wrapping: 256 keys between
// two frames would otherwise cancel out to none and leave the changed view undrawn.
inline void add_pending_redraw(uint8_t &redraw) {
    if (redraw < UINT8_MAX)
        ++redraw;
}

// The view at start-up: offset 0, bit 7, width 256, format 5, zoom 1, one pending redraw.
ViewState initial_view_state();

KeyReaderArgs key_reader_args(ViewState &view, uint32_t file_size);
