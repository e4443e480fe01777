#include "e2e/expected_view.h"

#include <cstring>

#include "input/key_commands.h"
#include "input/key_decode.h"
#include "overlay/overlay.h"
#include "render/pixel_formats.h"
#include "render/renderer.h"

ExpectedView expected_start(const std::string &file, uint32_t xres, uint32_t yres) {
    std::memset(&entry_line, 0, sizeof entry_line);
    return ExpectedView{initial_view_state(), file, xres, yres};
}

void expected_key(ExpectedView &expected, uint8_t key) {
    ViewState &v = expected.view;
    handle_key(key, v.offset, v.bit, v.width, v.format, v.zoom, v.mode, v.redraw, v.quit,
               v.info_hidden, v.hex_display, static_cast<uint32_t>(expected.file.size()));
}

std::vector<uint32_t> expected_frame(const ExpectedView &expected) {
    const ViewState &v = expected.view;
    std::vector<uint32_t> frame(size_t{expected.xres} * expected.yres);
    const auto *image = reinterpret_cast<const uint8_t *>(expected.file.data());
    render_view(image, static_cast<uint32_t>(expected.file.size()), v.offset, v.bit, v.width,
                format_codes[v.format], frame.data(), expected.xres, expected.yres, 32, v.zoom);
    draw_overlay(frame.data(), expected.xres, expected.yres, 32, v.offset, v.width, v.format,
                 v.zoom, v.mode, v.info_hidden, v.hex_display, entry_line.entry_text);
    return frame;
}

uint8_t key_code_of(const std::string &bytes) {
    return decode_key(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}
