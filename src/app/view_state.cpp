/*
 * Defines the state shared between threads and builds the starting view.
 */
#include "app/view_state.h"

#include "render/pixel_formats.h"

EntryLine entry_line;
std::mutex view_mutex;

ViewState initial_view_state() {
    // The empty braces zero the fields not set below: quit, info_hidden, hex_display and status,
    // which is ERR_NONE.
    ViewState view{};
    view.offset = 0;
    view.bit = 7;
    view.width = 256;
    view.format = DEFAULT_FORMAT;
    view.zoom = 1;
    view.mode = MODE_VIEW;
    view.redraw = 1;
    return view;
}

// The result refers into view, so view must outlive it; file_size is a copy.
KeyReaderArgs key_reader_args(ViewState &view, uint32_t file_size) {
    return KeyReaderArgs{view.offset,      view.bit,         view.width,  view.format,
                         view.zoom,        view.mode,        view.redraw, view.quit,
                         view.info_hidden, view.hex_display, view.status, file_size};
}
