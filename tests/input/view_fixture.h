// Drives handle_key on a ViewState record and compares whole records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/view_state.h"
#include "input/key_commands.h"

// The largest file the program loads.
constexpr uint32_t TEST_FILE_SIZE_LIMIT = 0x1FFFFFFF;

inline void press(ViewState &v, uint8_t key, uint32_t file_size) {
    handle_key(key, v.offset, v.bit, v.width, v.format, v.zoom, v.mode, v.redraw, v.quit,
               v.info_hidden, v.hex_display, file_size);
}

inline void press_text(ViewState &v, const char *text, uint32_t file_size) {
    for (const char *c = text; *c != '\0'; ++c)
        press(v, static_cast<uint8_t>(*c), file_size);
}

// A view in MODE_VIEW with no pending redraw, so each test counts its own.
inline ViewState view_at(uint32_t offset, uint8_t bit, uint32_t width, uint16_t format) {
    ViewState v = initial_view_state();
    v.offset = offset;
    v.bit = bit;
    v.width = width;
    v.format = format;
    v.redraw = 0;
    return v;
}

inline void expect_same_view(const ViewState &actual, const ViewState &expected,
                             const std::string &context) {
    EXPECT_EQ(actual.offset, expected.offset) << context << ": offset";
    EXPECT_EQ(+actual.bit, +expected.bit) << context << ": bit";
    EXPECT_EQ(actual.width, expected.width) << context << ": width";
    EXPECT_EQ(actual.format, expected.format) << context << ": format";
    EXPECT_EQ(actual.zoom, expected.zoom) << context << ": zoom";
    EXPECT_EQ(actual.mode, expected.mode) << context << ": mode";
    EXPECT_EQ(+actual.redraw, +expected.redraw) << context << ": redraw";
    EXPECT_EQ(+actual.quit, +expected.quit) << context << ": quit";
    EXPECT_EQ(+actual.info_hidden, +expected.info_hidden) << context << ": info_hidden";
    EXPECT_EQ(+actual.hex_display, +expected.hex_display) << context << ": hex_display";
    EXPECT_EQ(actual.status, expected.status) << context << ": status";
}

inline void expect_entry_line(const char *text, const std::string &context) {
    EXPECT_EQ(entry_line.entry_len, std::strlen(text)) << context << ": entry_len";
    EXPECT_STREQ(entry_line.entry_text, text) << context << ": entry_text";
}

// handle_key edits the shared entry line; every test starts from an empty one.
class KeyTest : public testing::Test {
  protected:
    void SetUp() override { entry_line = EntryLine{}; }
};
