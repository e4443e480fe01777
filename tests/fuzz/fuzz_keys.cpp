// Drives handle_key from a fuzzed file size, starting view and run of keys, and checks
// after every key that the view and the entry line stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/view_state.h"
#include "input/key_codes.h"
#include "input/key_commands.h"
#include "render/pixel_formats.h"

namespace {

constexpr size_t HEADER_SIZE = 18;

uint32_t read_u32(const uint8_t *bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Any offset and width (the clamps repair them); bit, format, zoom and mode as the
// program can hold them.
ViewState start_view(const uint8_t *header) {
    ViewState view = initial_view_state();
    view.offset = read_u32(header + 4);
    view.width = read_u32(header + 8);
    view.zoom = read_u32(header + 12);
    view.zoom = view.zoom == 0 ? 1 : view.zoom;
    view.bit = header[16] % 8;
    view.format = header[17] % FORMAT_COUNT;
    view.mode = header[16] / 8 % 4;
    view.redraw = header[17] / 16;
    return view;
}

void check(bool holds) {
    if (!holds)
        std::abort();
}

void check_invariants(const ViewState &view, uint32_t file_size, uint8_t redraw_before) {
    uint64_t pixels = uint64_t{file_size} * 8 / format_bits(view.format);
    check(view.width >= 1);
    check(view.width <= (pixels > 1 ? pixels : 1));
    check(view.offset <= file_size);
    check(view.bit <= 7);
    check(view.format < FORMAT_COUNT);
    check(view.zoom >= 1);
    check(view.mode >= MODE_VIEW && view.mode <= MODE_OFFSET);
    check(view.quit <= 1 && view.info_hidden <= 1 && view.hex_display <= 1);
    check(static_cast<uint8_t>(view.redraw - redraw_before) <= 2);
    check(entry_line.entry_len <= ENTRY_MAX);
    check(entry_line.entry_text[entry_line.entry_len] == '\0');
    // Every way out of a prompt empties the line.
    if (view.mode == MODE_VIEW || view.mode == MODE_HELP)
        check(entry_line.entry_len == 0);
}

// A page is 16 rows of whole bytes, however wide the row: it goes to the end or the start
// of the file when it reaches past it, and never wraps to a shorter step.
void check_page_step(uint8_t key, const ViewState &before, const ViewState &after,
                     uint32_t file_size) {
    if (before.mode != MODE_VIEW)
        return;
    uint64_t page = 2 * uint64_t{before.width} * format_bits(before.format);
    if (key == KEY_PGDN || key == 'J') {
        uint64_t end = before.offset + page;
        check(after.offset == (end < file_size ? end : file_size) && after.bit == before.bit);
    } else if (key == KEY_PGUP || key == 'K') {
        if (before.offset == 0)
            check(after.offset == 0 && after.bit == before.bit);
        else if (page >= before.offset)
            check(after.offset == 0 && after.bit == 7);
        else
            check(after.offset == before.offset - page && after.bit == before.bit);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEADER_SIZE)
        return 0;
    uint32_t file_size = read_u32(data);
    ViewState view = start_view(data);
    entry_line = EntryLine{};
    for (size_t i = HEADER_SIZE; i < size; ++i) {
        ViewState before = view;
        handle_key(data[i], view.offset, view.bit, view.width, view.format, view.zoom, view.mode,
                   view.redraw, view.quit, view.info_hidden, view.hex_display, file_size);
        check_invariants(view, file_size, before.redraw);
        // From the second key on, the view it starts from is one the clamps have passed.
        if (i > HEADER_SIZE)
            check_page_step(data[i], before, view, file_size);
    }
    return 0;
}
