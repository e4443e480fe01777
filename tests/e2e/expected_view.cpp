/*
 * Works out in the test's own process which view and pixels a series of keys should give, using
 * the program's own key handling and frame composer. Call expected_start first, expected_key for
 * each key in order, then expected_frame.
 */
#include "e2e/expected_view.h"

#include <cstring>

#include "app/frame.h"
#include "input/key_commands.h"
#include "input/key_decode.h"

ExpectedView expected_start(const std::string &file, uint32_t xres, uint32_t yres) {
    // The entry line is shared state outside ExpectedView, and expected_frame draws its text, so
    // leftovers from an earlier run would show.
    std::memset(&entry_line, 0, sizeof entry_line);
    return ExpectedView{initial_view_state(), file, xres, yres};
}

void expected_key(ExpectedView &expected, uint8_t key) {
    ViewState &v = expected.view;
    handle_key(key, v.offset, v.bit, v.width, v.format, v.zoom, v.mode, v.redraw, v.quit,
               v.info_hidden, v.hex_display, static_cast<uint32_t>(expected.file.size()));
}

std::vector<uint32_t> expected_frame(const ExpectedView &expected) {
    std::vector<uint32_t> frame(size_t{expected.xres} * expected.yres);
    const auto *image = reinterpret_cast<const uint8_t *>(expected.file.data());
    compose_frame(image, static_cast<uint32_t>(expected.file.size()), expected.view,
                  entry_line.entry_text, frame.data(), expected.xres, expected.yres, 32);
    return frame;
}

uint8_t key_code_of(const std::string &bytes) {
    return decode_key(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}
