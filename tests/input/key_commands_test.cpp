/*
 * Presses keys on prepared view states and compares what comes out with tables of expected
 * results. Each case starts from its own ViewState, hands it to press together with a key and a
 * file size, and then compares the whole state or just the fields the case is about. The key acts
 * first and the limits on width and offset are applied after it, so the file size matters even for
 * keys that do not move. The redraw count is part of the result: it tells a command that changed
 * the picture from one that had nothing to do.
 */
#include <gtest/gtest.h>

#include "input/key_codes.h"
#include "render/pixel_formats.h"
#include "view_fixture.h"

namespace {

// Large enough that the limits stay out of the way: 100000 bytes hold 50000 pixels of 16 bits, far
// above the width of 100 used with that format. Only the rows that start close to the end reach
// it.
constexpr uint32_t ROOMY_FILE = 100000;

// ---- Position steps ------------------------------------------------------------------------

struct StepCase {
    // An index into the formats, not a bit depth: in these tables 0 is 1 bit, 2 is 4 bits, 4 is 8
    // bits, 5 is 16 bits, 7 is 24 bits and 8 is 32 bits per pixel.
    uint16_t format;
    // In pixels, so a row takes width * bits / 8 bytes: 100 pixels of 16 bits are 200 bytes.
    uint32_t width;
    uint32_t offset;
    // The bit inside the byte at offset, counted down: 7 comes first and 0 last, so a step forward
    // lowers it and moves to bit 7 of the next byte after 0.
    uint8_t bit;
    uint8_t key;
    uint32_t new_offset;
    uint8_t new_bit;
};

// A page is 16 rows, and h and l move by a whole byte whatever the format. With 1-bit pixels a
// position is offset * 8 + (7 - bit): (5, 7) is 40, a row of 3 back is 37, which is byte 4, bit 2.
// A step back that passes the start ends at offset 0, and the rows differ in what then happens to
// the bit.
const StepCase step_cases[] = {
    // 16 bits, row 200 bytes, page 3200 bytes.
    {5, 100, 1000, 3, KEY_DOWN, 1200, 3},
    {5, 100, 1000, 3, 'j', 1200, 3},
    {5, 100, 1000, 3, KEY_UP, 800, 3},
    {5, 100, 1000, 3, 'k', 800, 3},
    {5, 100, 1000, 3, KEY_RIGHT, 1002, 3},
    {5, 100, 1000, 3, KEY_LEFT, 998, 3},
    {5, 100, 1000, 3, KEY_PGDN, 4200, 3},
    {5, 100, 1000, 3, 'J', 4200, 3},
    {5, 100, 1000, 3, KEY_PGUP, 0, 7},
    {5, 100, 1000, 3, 'K', 0, 7},
    {5, 100, 5000, 3, KEY_PGUP, 1800, 3},
    {5, 100, 1000, 3, 'l', 1001, 3},
    {5, 100, 1000, 3, 'h', 999, 3},
    // 1 bit, row 3 bits: steps inside and across bytes.
    {0, 3, 5, 7, KEY_DOWN, 5, 4},
    {0, 3, 5, 7, KEY_UP, 4, 2},
    {0, 3, 5, 7, KEY_RIGHT, 5, 6},
    {0, 3, 5, 7, KEY_LEFT, 4, 0},
    {0, 3, 5, 0, KEY_RIGHT, 6, 7},
    {0, 3, 5, 0, KEY_DOWN, 6, 5},
    // At offset 0 a row step back does nothing; a pixel step back stays inside byte 0.
    {0, 3, 0, 1, KEY_UP, 0, 1},
    {0, 3, 0, 1, KEY_LEFT, 0, 2},
    {0, 3, 0, 1, 'h', 0, 7},
    {0, 3, 0, 1, KEY_PGUP, 0, 1},
    // 4 bits.
    {2, 10, 0, 3, KEY_LEFT, 0, 7},
    {2, 10, 0, 0, KEY_LEFT, 0, 4},
    {2, 10, 1, 7, KEY_LEFT, 0, 3},
    // 24 bits: a pixel back past the start keeps the bit, a row back goes to (0, 7).
    {7, 10, 2, 3, KEY_LEFT, 0, 3},
    {7, 2, 2, 3, KEY_UP, 0, 7},
    {7, 10, 0, 3, KEY_PGUP, 0, 3},
    {7, 10, 5, 3, KEY_LEFT, 2, 3},
    // 8 bits: a row back that reaches byte 0 exactly also goes to (0, 7).
    {4, 2, 2, 3, KEY_UP, 0, 7},
    {4, 2, 3, 3, KEY_UP, 1, 3},
    // The end of the file: the offset may equal the file size but no more.
    {5, 100, ROOMY_FILE, 3, 'l', ROOMY_FILE, 3},
    {5, 100, ROOMY_FILE - 3000, 3, KEY_PGDN, ROOMY_FILE, 3},
    {5, 100, ROOMY_FILE - 100, 3, KEY_DOWN, ROOMY_FILE, 3},
};

// The redraw is expected even where the position stays put, as for a row back at offset 0, unlike
// H at width 1 or - at zoom 1, which add none.
TEST_F(KeyTest, PositionStepsAddOneRedrawEach) {
    for (const StepCase &c : step_cases) {
        std::string name = "format " + std::to_string(c.format) + " width " +
                           std::to_string(c.width) + " at (" + std::to_string(c.offset) + ", " +
                           std::to_string(c.bit) + ") key " + std::to_string(c.key);
        // view_at takes the offset and bit first and the format last, not the order of the fields
        // in StepCase.
        ViewState view = view_at(c.offset, c.bit, c.width, c.format);
        ViewState expected = view_at(c.new_offset, c.new_bit, c.width, c.format);
        expected.redraw = 1;
        press(view, c.key, ROOMY_FILE);
        expect_same_view(view, expected, name);
    }
}

// A page of a very wide row is more than 2^32 bytes; it must not wrap to a short step.
TEST_F(KeyTest, PagesWiderThan32BitsGoToTheEnds) {
    const uint32_t width = (1u << 28) + (1u << 16); // 8 bits: a page is 2^32 + 2^20 bytes
    // The list must have a single element type for the loop to compile, hence uint8_t{'J'} beside
    // KEY_PGDN; a plain 'J' would be a char.
    for (uint8_t key : {KEY_PGDN, uint8_t{'J'}}) {
        ViewState view = view_at(0, 3, width, 4);
        press(view, key, TEST_FILE_SIZE_LIMIT);
        // A page cut to 32 bits would move only 2^20 bytes and stop far short of the end.
        EXPECT_EQ(view.offset, TEST_FILE_SIZE_LIMIT);
        EXPECT_EQ(view.bit, 3);
        EXPECT_EQ(view.width, width);
    }
    for (uint8_t key : {KEY_PGUP, uint8_t{'K'}}) {
        // The start lies above the wrapped step of 2^20 on purpose: a wrapped page would leave
        // 2^24 - 2^20 = 15728640, while the full page passes the start and gives (0, 7).
        ViewState view = view_at(1u << 24, 3, width, 4);
        press(view, key, TEST_FILE_SIZE_LIMIT);
        EXPECT_EQ(view.offset, 0u);
        EXPECT_EQ(view.bit, 7);
    }
}

// The counterpart of the wide pages: 2^28 bytes fit in 32 bits and in the file, so the step must
// be exact and not be cut to either end.
TEST_F(KeyTest, LargePagesThatFitStepExactly) {
    const uint32_t width = 1u << 24; // 8 bits: a page is 2^28 bytes
    ViewState view = view_at(5, 3, width, 4);
    press(view, KEY_PGDN, TEST_FILE_SIZE_LIMIT);
    EXPECT_EQ(view.offset, (1u << 28) + 5);
    // Goes on from the moved view: (2^28 + 5) - 2^28 = 5. The start is not reached, so the bit
    // stays 3.
    press(view, KEY_PGUP, TEST_FILE_SIZE_LIMIT);
    EXPECT_EQ(view.offset, 5u);
    EXPECT_EQ(view.bit, 3);
}

// ---- The other commands of the viewer -------------------------------------------------------

struct CommandCase {
    const char *name;
    uint8_t key;
    // The start and the result: offset, bit, width, format, zoom, mode, redraw, quit,
    // info_hidden, hex_display, status.
    ViewState start;
    // Every field is written out, so a command that also disturbs a field it has no business with
    // fails its row.
    ViewState result;
};

// Changing the format keeps the offset but sets the bit back to 7, here from 2. Width and zoom
// never become 0: growing from UINT32_MAX gives 1, and shrinking stops at 1. H, - and 0 add no
// redraw when the value is already 1, and quitting adds none either. The L row can start at
// UINT32_MAX with this small file because the width is limited only after the key, when it is
// already 1.
const CommandCase command_cases[] = {
    {"p wraps to the first format",
     'p',
     {9, 2, 10, 8, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 7, 10, 0, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"p steps forward",
     'p',
     {9, 2, 10, 4, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 7, 10, 5, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"P wraps to the last format",
     'P',
     {9, 2, 10, 0, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 7, 10, 8, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"P steps back",
     'P',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 7, 10, 4, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"L grows the width",
     'L',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 11, 5, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"L wraps to 1",
     'L',
     {9, 2, UINT32_MAX, 0, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 1, 0, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"H shrinks the width",
     'H',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 9, 5, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"H at width 1",
     'H',
     {9, 2, 1, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 1, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0}},
    {"+ grows the zoom",
     '+',
     {9, 2, 10, 5, 3, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 4, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"+ wraps to 1",
     '+',
     {9, 2, 10, 5, UINT32_MAX, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"- shrinks the zoom",
     '-',
     {9, 2, 10, 5, 3, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 2, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"- at zoom 1",
     '-',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0}},
    {"0 resets the zoom",
     '0',
     {9, 2, 10, 5, 7, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"0 at zoom 1",
     '0',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0}},
    {"x shows hex",
     'x',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 1, 0, 0, 1, 0}},
    {"X hides hex",
     'X',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 1, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"v hides the info",
     'v',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 1, 0, 1, 0, 0}},
    {"V shows the info",
     'V',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 1, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 1, 0, 0, 0, 0}},
    {"w opens the width prompt",
     'w',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_WIDTH, 1, 0, 0, 0, 0}},
    {"W opens the width prompt",
     'W',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_WIDTH, 1, 0, 0, 0, 0}},
    {"o opens the offset prompt",
     'o',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_OFFSET, 1, 0, 0, 0, 0}},
    {"O opens the offset prompt",
     'O',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_OFFSET, 1, 0, 0, 0, 0}},
    {"? opens help",
     '?',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_HELP, 1, 0, 0, 0, 0}},
    {"F1 opens help",
     KEY_F1,
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_HELP, 1, 0, 0, 0, 0}},
    {"q quits without a redraw",
     'q',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 1, 0, 0, 0}},
    {"Q quits",
     'Q',
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 1, 0, 0, 0}},
    {"Esc quits",
     KEY_ESC,
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 0, 0, 0, 0},
     {9, 2, 10, 5, 1, MODE_VIEW, 0, 1, 0, 0, 0}},
    {"the redraw count stops at 255 instead of wrapping to none",
     'p',
     {9, 2, 10, 4, 1, MODE_VIEW, 255, 0, 0, 0, 0},
     {9, 7, 10, 5, 1, MODE_VIEW, 255, 0, 0, 0, 0}},
};

TEST_F(KeyTest, ViewCommands) {
    for (const CommandCase &c : command_cases) {
        // Works on a copy, since press changes the view in place and the table is const.
        ViewState view = c.start;
        press(view, c.key, ROOMY_FILE);
        expect_same_view(view, c.result, c.name);
    }
}

// Keys without a command change nothing and add no redraw, in MODE_VIEW.
TEST_F(KeyTest, KeysWithoutCommandDoNothing) {
    // Enter, Backspace and digits have a meaning only inside a prompt. The raw 27 is a different
    // code from KEY_ESC, which would quit; decode_key returns it for an escape byte read together
    // with one other byte, and it can pass a byte such as 200 through in the same way.
    const uint8_t idle_keys[] = {KEY_NONE, KEY_ENTER, KEY_BACKSPACE, 27, 'z', ' ', 'a', '1', 200};
    for (uint8_t key : idle_keys) {
        ViewState view = view_at(9, 2, 10, 5);
        press(view, key, ROOMY_FILE);
        expect_same_view(view, view_at(9, 2, 10, 5), "key " + std::to_string(key));
    }
}

// ---- The help screen -----------------------------------------------------------------------

struct HelpCase {
    const char *name;
    uint8_t key;
    // One for closing the help, plus one if the key then runs a command that itself asks for a
    // redraw.
    uint8_t redraws;
    int32_t mode;
    uint8_t quit;
    // Starts at 5, so a 6 proves that p was passed on after the help closed.
    uint16_t format;
};

// ? and F1 are the exception to passing on: handled again in the view they would reopen the help.
// With - the single redraw comes from closing alone, since zoom 1 cannot shrink. Esc and q quit at
// once and do not merely leave the help.
const HelpCase help_cases[] = {
    {"? only closes", '?', 1, MODE_VIEW, 0, 5},
    {"F1 only closes", KEY_F1, 1, MODE_VIEW, 0, 5},
    {"p closes and steps the format", 'p', 2, MODE_VIEW, 0, 6},
    {"KEY_NONE closes", KEY_NONE, 1, MODE_VIEW, 0, 5},
    {"z closes", 'z', 1, MODE_VIEW, 0, 5},
    {"- at zoom 1 closes", '-', 1, MODE_VIEW, 0, 5},
    {"Esc closes and quits", KEY_ESC, 1, MODE_VIEW, 1, 5},
    {"q closes and quits", 'q', 1, MODE_VIEW, 1, 5},
    {"w closes and opens the width prompt", 'w', 2, MODE_WIDTH, 0, 5},
    {"O closes and opens the offset prompt", 'O', 2, MODE_OFFSET, 0, 5},
};

TEST_F(KeyTest, HelpClosesOnAnyKeyAndPassesItOn) {
    for (const HelpCase &c : help_cases) {
        ViewState view = view_at(9, 2, 10, 5);
        view.mode = MODE_HELP;
        press(view, c.key, ROOMY_FILE);
        EXPECT_EQ(view.redraw, c.redraws) << c.name;
        EXPECT_EQ(view.mode, c.mode) << c.name;
        EXPECT_EQ(view.quit, c.quit) << c.name;
        EXPECT_EQ(view.format, c.format) << c.name;
    }
}

TEST_F(KeyTest, HelpPassesMovementOn) {
    ViewState view = view_at(1000, 3, 100, 5);
    view.mode = MODE_HELP;
    press(view, 'j', ROOMY_FILE);
    // One row of 100 pixels of 16 bits is 200 bytes, so 1000 becomes 1200, with one redraw for
    // closing and one for the step.
    ViewState expected = view_at(1200, 3, 100, 5);
    expected.redraw = 2;
    expect_same_view(view, expected, "j in help");
}

// ---- The clamps ----------------------------------------------------------------------------

struct ClampCase {
    const char *name;
    uint32_t file_size;
    uint16_t format;
    uint32_t width;
    uint32_t offset;
    int32_t mode;
    uint8_t key;
    // The width after the limit: at most file_size * 8 / bits rounded down, but at least 1. 100
    // bytes of 24 bits give 800 / 24 = 33; one byte of 16 bits gives 0, raised to 1.
    uint32_t new_width;
    // The offset after the limit: at most file_size, so 500 in a file of 100 bytes becomes 100.
    uint32_t new_offset;
};

// The pixel count is that of the whole file, not of what follows the offset: width 50 survives at
// offset 100 of 100 bytes. It uses the format after the key: p goes from 8 to 16 bits, so width
// 100 drops to 50. L at 50 grows to 51 and is brought back to 50.
const ClampCase clamp_cases[] = {
    {"empty file, idle key", 0, 5, 256, 0, MODE_VIEW, 'z', 1, 0},
    {"empty file, step forward", 0, 5, 256, 0, MODE_VIEW, KEY_DOWN, 1, 0},
    {"empty file, page down", 0, 0, 256, 0, MODE_VIEW, 'J', 1, 0},
    {"empty file, l", 0, 8, 256, 0, MODE_VIEW, 'l', 1, 0},
    {"empty file, L", 0, 4, 256, 0, MODE_VIEW, 'L', 1, 0},
    {"empty file, help", 0, 5, 256, 0, MODE_VIEW, '?', 1, 0},
    {"one byte in 16 bits", 1, 5, 256, 0, MODE_VIEW, 'z', 1, 0},
    {"one byte in 8 bits", 1, 4, 256, 0, MODE_VIEW, 'z', 1, 0},
    {"one byte in 1 bit", 1, 0, 256, 0, MODE_VIEW, 'z', 8, 0},
    {"one byte, l past the end", 1, 5, 1, 1, MODE_VIEW, 'l', 1, 1},
    {"100 bytes in 16 bits", 100, 5, 256, 0, MODE_VIEW, 'z', 50, 0},
    {"100 bytes, clamped in help", 100, 5, 256, 0, MODE_HELP, '?', 50, 0},
    {"100 bytes, clamped in a prompt", 100, 5, 256, 0, MODE_WIDTH, '1', 50, 0},
    {"100 bytes, offset beyond the end", 100, 5, 50, 500, MODE_VIEW, 'z', 50, 100},
    {"100 bytes, L at the pixel count", 100, 5, 50, 0, MODE_VIEW, 'L', 50, 0},
    {"100 bytes, the new format counts", 100, 4, 100, 0, MODE_VIEW, 'p', 50, 0},
    {"100 bytes, 32 bits after P", 100, 0, 50, 0, MODE_VIEW, 'P', 25, 0},
    {"100 bytes, 24 bits", 100, 7, 50, 0, MODE_VIEW, 'z', 33, 0},
    {"largest file in 1 bit", TEST_FILE_SIZE_LIMIT, 0, UINT32_MAX, 0, MODE_VIEW, 'z',
     TEST_FILE_SIZE_LIMIT * 8u, 0},
};

// The idle keys, the help and the prompt rows show that the limits do not depend on the key having
// a command or on the mode.
TEST_F(KeyTest, ClampsRunAfterEveryKey) {
    for (const ClampCase &c : clamp_cases) {
        ViewState view = view_at(c.offset, 7, c.width, c.format);
        view.mode = c.mode;
        press(view, c.key, c.file_size);
        // Mode and redraws are left out, because the keys in this table change them in different
        // ways.
        EXPECT_EQ(view.width, c.new_width) << c.name;
        EXPECT_EQ(view.offset, c.new_offset) << c.name;
    }
}

} // namespace
