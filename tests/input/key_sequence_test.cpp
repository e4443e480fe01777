// Whole runs of keys through the modes, checking every field after each key.
#include <gtest/gtest.h>

#include "input/key_codes.h"
#include "view_fixture.h"

namespace {

// One key and everything expected after it. A row has no start state of its own: it begins where
// the row before it ended, so changing one row shifts those that follow.
struct SequenceStep {
    uint8_t key;
    // offset, bit, width, format, zoom, mode, redraw, quit, info_hidden, hex_display, status
    ViewState after;
    // The text typed so far; empty when a prompt has just opened and again once Enter or Esc has
    // closed it.
    const char *entry_text;
};

void run_sequence(const SequenceStep *steps, size_t count, uint32_t file_size) {
    // One view lives through the whole run and nothing here resets its redraw count, so the counts
    // in the rows add up.
    ViewState view = initial_view_state();
    for (size_t i = 0; i < count; ++i) {
        press(view, steps[i].key, file_size);
        std::string context = "step " + std::to_string(i) + " key " + std::to_string(steps[i].key);
        expect_same_view(view, steps[i].after, context);
        // The typed text is not a field of ViewState and needs its own check.
        expect_entry_line(steps[i].entry_text, context);
    }
}

// 300 bytes hold 150 pixels of 16 bits, so the first key already narrows the width.
const SequenceStep help_to_width_prompt[] = {
    {'?', {0, 7, 150, 5, 1, MODE_HELP, 2, 0, 0, 0, 0}, ""},
    {'w', {0, 7, 150, 5, 1, MODE_WIDTH, 4, 0, 0, 0, 0}, ""},
    {'1', {0, 7, 150, 5, 1, MODE_WIDTH, 5, 0, 0, 0, 0}, "1"},
    {'2', {0, 7, 150, 5, 1, MODE_WIDTH, 6, 0, 0, 0, 0}, "12"},
    {KEY_BACKSPACE, {0, 7, 150, 5, 1, MODE_WIDTH, 7, 0, 0, 0, 0}, "1"},
    {'0', {0, 7, 150, 5, 1, MODE_WIDTH, 8, 0, 0, 0, 0}, "10"},
    {'q', {0, 7, 150, 5, 1, MODE_WIDTH, 9, 0, 0, 0, 0}, "10"},
    {KEY_ENTER, {0, 7, 10, 5, 1, MODE_VIEW, 10, 0, 0, 0, 0}, ""},
    {'j', {20, 7, 10, 5, 1, MODE_VIEW, 11, 0, 0, 0, 0}, ""},
    {KEY_RIGHT, {22, 7, 10, 5, 1, MODE_VIEW, 12, 0, 0, 0, 0}, ""},
    {'q', {22, 7, 10, 5, 1, MODE_VIEW, 12, 1, 0, 0, 0}, ""},
};

// The q typed in the prompt is neither added to the text nor taken as quit, but still counts a
// redraw. Enter applies "10" as the width, and j then moves 10 * 2 = 20 bytes, which shows that
// the new width is in use.
TEST_F(KeyTest, ViewHelpWidthPromptAndBack) {
    run_sequence(help_to_width_prompt, std::size(help_to_width_prompt), 300);
}

// The offset prompt: Esc cancels instead of quitting, a typed offset keeps the bit, and
// a relative offset past the end stops at the file size.
const SequenceStep offset_prompt_round[] = {
    {KEY_RIGHT, {2, 7, 150, 5, 1, MODE_VIEW, 2, 0, 0, 0, 0}, ""},
    {'P', {2, 7, 150, 4, 1, MODE_VIEW, 3, 0, 0, 0, 0}, ""},
    {KEY_RIGHT, {3, 7, 150, 4, 1, MODE_VIEW, 4, 0, 0, 0, 0}, ""},
    {'P', {3, 7, 150, 3, 1, MODE_VIEW, 5, 0, 0, 0, 0}, ""},
    {KEY_RIGHT, {3, 3, 150, 3, 1, MODE_VIEW, 6, 0, 0, 0, 0}, ""},
    {'O', {3, 3, 150, 3, 1, MODE_OFFSET, 7, 0, 0, 0, 0}, ""},
    {'9', {3, 3, 150, 3, 1, MODE_OFFSET, 8, 0, 0, 0, 0}, "9"},
    {KEY_ESC, {3, 3, 150, 3, 1, MODE_VIEW, 9, 0, 0, 0, 0}, ""},
    {'o', {3, 3, 150, 3, 1, MODE_OFFSET, 10, 0, 0, 0, 0}, ""},
    {'+', {3, 3, 150, 3, 1, MODE_OFFSET, 11, 0, 0, 0, 0}, "+"},
    {'x', {3, 3, 150, 3, 1, MODE_OFFSET, 12, 0, 0, 0, 0}, "+x"},
    {'A', {3, 3, 150, 3, 1, MODE_OFFSET, 13, 0, 0, 0, 0}, "+xA"},
    {KEY_ENTER, {13, 3, 150, 3, 1, MODE_VIEW, 14, 0, 0, 0, 0}, ""},
    {'o', {13, 3, 150, 3, 1, MODE_OFFSET, 15, 0, 0, 0, 0}, ""},
    {'+', {13, 3, 150, 3, 1, MODE_OFFSET, 16, 0, 0, 0, 0}, "+"},
    {'5', {13, 3, 150, 3, 1, MODE_OFFSET, 17, 0, 0, 0, 0}, "+5"},
    {'0', {13, 3, 150, 3, 1, MODE_OFFSET, 18, 0, 0, 0, 0}, "+50"},
    {'0', {13, 3, 150, 3, 1, MODE_OFFSET, 19, 0, 0, 0, 0}, "+500"},
    {KEY_ENTER, {300, 3, 150, 3, 1, MODE_VIEW, 20, 0, 0, 0, 0}, ""},
    {KEY_F1, {300, 3, 150, 3, 1, MODE_HELP, 21, 0, 0, 0, 0}, ""},
    {KEY_F1, {300, 3, 150, 3, 1, MODE_VIEW, 22, 0, 0, 0, 0}, ""},
    {KEY_ESC, {300, 3, 150, 3, 1, MODE_VIEW, 22, 1, 0, 0, 0}, ""},
};

// Right moves 2 bytes in 16 bits, 1 byte in 8 bits and half a byte in 4 bits, from (3, 7) to (3,
// 3). The abandoned 9 leaves offset 3. "+xA" is read as hexadecimal 10 and gives 13; "+500" would
// give 513 and stops at 300.
TEST_F(KeyTest, OffsetPromptCancelAndRelativeEntry) {
    // P moves to smaller pixels, of which 300 bytes hold more, so the width stays at 150.
    run_sequence(offset_prompt_round, std::size(offset_prompt_round), 300);
}

// Toggles and zoom through the help screen: each closing key also acts.
const SequenceStep help_passes_keys_on[] = {
    {'?', {0, 7, 150, 5, 1, MODE_HELP, 2, 0, 0, 0, 0}, ""},
    {'x', {0, 7, 150, 5, 1, MODE_VIEW, 4, 0, 0, 1, 0}, ""},
    {'?', {0, 7, 150, 5, 1, MODE_HELP, 5, 0, 0, 1, 0}, ""},
    {'+', {0, 7, 150, 5, 2, MODE_VIEW, 7, 0, 0, 1, 0}, ""},
    {KEY_F1, {0, 7, 150, 5, 2, MODE_HELP, 8, 0, 0, 1, 0}, ""},
    {'0', {0, 7, 150, 5, 1, MODE_VIEW, 10, 0, 0, 1, 0}, ""},
    {'?', {0, 7, 150, 5, 1, MODE_HELP, 11, 0, 0, 1, 0}, ""},
    {'0', {0, 7, 150, 5, 1, MODE_VIEW, 12, 0, 0, 1, 0}, ""},
    {'V', {0, 7, 150, 5, 1, MODE_VIEW, 13, 0, 1, 1, 0}, ""},
    {'?', {0, 7, 150, 5, 1, MODE_HELP, 14, 0, 1, 1, 0}, ""},
    {'?', {0, 7, 150, 5, 1, MODE_VIEW, 15, 0, 1, 1, 0}, ""},
};

// A key that closes the help and acts adds two redraws, as x does from 2 to 4. The second 0 finds
// the zoom already at 1 and adds only the one for closing, from 11 to 12. V hides the info here,
// so it toggles and does not just show.
TEST_F(KeyTest, HelpClosingKeysAlsoAct) {
    run_sequence(help_passes_keys_on, std::size(help_passes_keys_on), 300);
}

} // namespace
