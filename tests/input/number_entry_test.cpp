/*
 * Feeds keys through handle_key into the width and offset prompts, then compares the whole view
 * record and the text left in the entry line. The typed tables run twice, once as key presses and
 * once through reference_apply, which holds the code and the model to the same numbers. Other
 * tests call parse_entry_text directly for the sign and the low 32 bits. The typed text lives in
 * the global entry_line, so loops that run several prompt cases in one test reset it themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "input/key_codes.h"
#include "input/number_entry.h"
#include "input/number_entry_reference.h"
#include "view_fixture.h"

namespace {

struct TypedCase {
    const char *typed;
    // Value after Enter with the limits applied: x30000 reads as 196608 but the offset stops at
    // the file size 100000, and a width of 600 stops at 500.
    uint32_t result;
};

// Typed at the offset prompt with file size 100000, offset 1000 and bit 3.
const TypedCase offset_cases[] = {
    {"500", 500},       {"+500", 1500},  {"-500", 500}, {"-1000", 0}, {"-1001", 0},
    {"x1F", 31},        {"0x1F", 31},    {"X20", 32},   {"5x10", 16}, {"x0x1F", 31},
    {"00x1F", 0},       {"+0x10", 1016}, {"-x10", 984}, {"12a", 12},  {"FF", 0},
    {"x", 0},           {"+", 1000},     {"+-5", 995},  {"--5", 0},   {"x100000005", 5},
    {"x30000", 100000}, {"1-2", 1},      {"-", 1000},   {"0X1f", 31},
};

TEST_F(KeyTest, OffsetPromptTable) {
    for (const TypedCase &c : offset_cases) {
        entry_line = EntryLine{};
        ViewState view = view_at(1000, 3, 100, 5);
        press(view, 'o', 100000);
        press_text(view, c.typed, 100000);
        press(view, KEY_ENTER, 100000);
        ViewState expected = view_at(c.result, 3, 100, 5);
        // One redraw for the key that opens the prompt, one for each typed character and one for
        // Enter, so +500 gives 6.
        expected.redraw = static_cast<uint8_t>(std::strlen(c.typed) + 2);
        expect_same_view(view, expected, c.typed);
        expect_entry_line("", c.typed);
    }
}

// Typed at the width prompt with file size 1000 (500 pixels of 16 bits) and width 100.
const TypedCase width_cases[] = {
    {"0", 1},    {"-100", 1},  {"-101", 1},         {"+5", 105},
    {"x20", 32}, {"600", 500}, {"+4294967295", 99}, {"-99", 1},
};

TEST_F(KeyTest, WidthPromptTable) {
    for (const TypedCase &c : width_cases) {
        entry_line = EntryLine{};
        ViewState view = view_at(40, 3, 100, 5);
        press(view, 'w', 1000);
        press_text(view, c.typed, 1000);
        press(view, KEY_ENTER, 1000);
        // Offset and bit must survive a width change. The case +4294967295 wraps: 100 + 4294967295
        // is 99 modulo 2^32.
        ViewState expected = view_at(40, 3, c.result, 5);
        expected.redraw = static_cast<uint8_t>(std::strlen(c.typed) + 2);
        expect_same_view(view, expected, c.typed);
        expect_entry_line("", c.typed);
    }
}

// The model that the fuzz target holds number_entry_key to gives the same table, so the
// fuzzer compares against something known to be right.
TEST(NumberEntryReference, GivesTheTables) {
    for (const TypedCase &c : offset_cases) {
        const uint32_t applied = reference_apply(c.typed, 1000, 0);
        EXPECT_EQ(applied < 100000 ? applied : 100000, c.result) << c.typed;
    }
    for (const TypedCase &c : width_cases) {
        // The floor of 1 covers only a subtraction that would pass zero, as -101 does. A plain 0,
        // or -100 giving exactly 0, comes back as 0 and is raised in the comparison, which also
        // applies the upper limit because the model knows no file size.
        const uint32_t applied = reference_apply(c.typed, 100, 1);
        EXPECT_EQ(applied < 1 ? 1 : applied > 500 ? 500 : applied, c.result) << c.typed;
    }
}

struct ParseCase {
    const char *text;
    int sign;
    // Low 32 bits of the signed number that follows the sign and prefix, so +-5 reads -5 behind a
    // plus and gives 2^32 - 5.
    uint32_t value;
};

const ParseCase parse_cases[] = {
    {"-5", -1, 5},
    {"+-5", 1, 4294967291u},
    {"x-5", 0, 4294967291u},
    {"4294967296", 0, 0},
    {"4294967297", 0, 1},
    {"9223372036854775807", 0, 4294967295u},
    {"99999999999999999999", 0, 4294967295u}, // saturates at 2^63 - 1
    {"x-8000000000000001", 0, 0},             // saturates at -2^63
    {"-99999999999999999999", -1, 4294967295u},
    {"+x+ff", 1, 255},
    {"", 0, 0},
};

TEST(ParseEntryText, SignAndLow32Bits) {
    for (const ParseCase &c : parse_cases) {
        EntryNumber number = parse_entry_text(c.text, static_cast<uint16_t>(std::strlen(c.text)));
        EXPECT_EQ(number.sign, c.sign) << c.text;
        EXPECT_EQ(number.value, c.value) << c.text;
    }
}

TEST(ParseEntryText, ReadsOnlyTheGivenLength) {
    EntryNumber number = parse_entry_text("123456", 3);
    EXPECT_EQ(number.value, 123u);
}

TEST_F(KeyTest, LineHoldsAtMost63Characters) {
    ViewState view = view_at(0, 7, 100, 5);
    press(view, 'o', 100000);
    std::string typed;
    for (int i = 0; i < 70; ++i) {
        char c = "0123456789abcdef"[i % 16];
        press(view, static_cast<uint8_t>(c), 100000);
        if (typed.size() < 63)
            typed += c;
        // A terminator must follow the text after every key, also when the line is full at 63
        // characters, which takes a 64th byte.
        ASSERT_EQ(entry_line.entry_text[entry_line.entry_len], '\0');
    }
    expect_entry_line(typed.c_str(), "70 typed");
    // The opening key plus 70 presses: the 7 refused characters still ask for a redraw.
    EXPECT_EQ(view.redraw, 71);
    EXPECT_EQ(view.mode, MODE_OFFSET);
    EXPECT_EQ(view.offset, 0u);
}

TEST_F(KeyTest, BackspaceRemovesTheLastCharacter) {
    ViewState view = view_at(0, 7, 100, 5);
    press(view, 'w', 1000);
    press_text(view, "12", 1000);
    press(view, KEY_BACKSPACE, 1000);
    expect_entry_line("1", "one backspace");
    press(view, KEY_BACKSPACE, 1000);
    press(view, KEY_BACKSPACE, 1000);
    expect_entry_line("", "backspace on an empty line");
    EXPECT_EQ(view.mode, MODE_WIDTH);
    EXPECT_EQ(view.redraw, 6);
}

TEST_F(KeyTest, EscCancelsAndEnterOnEmptyLineCloses) {
    for (uint8_t key : {KEY_ESC, KEY_ENTER}) {
        entry_line = EntryLine{};
        ViewState view = view_at(0, 7, 100, 5);
        press(view, 'w', 1000);
        // Only Esc gets digits to throw away; with Enter they would be applied as a new width.
        if (key == KEY_ESC)
            press_text(view, "123", 1000);
        press(view, key, 1000);
        ViewState expected = view_at(0, 7, 100, 5);
        expected.redraw = key == KEY_ESC ? 5 : 2;
        expect_same_view(view, expected, "closing key " + std::to_string(key));
        expect_entry_line("", "closed");
    }
}

// In a prompt the viewer's commands are off: other keys only redraw the line.
TEST_F(KeyTest, OtherKeysInAPromptOnlyRedraw) {
    // 27 is the ASCII escape code, yet here it must not close the prompt, so KEY_ESC has to be
    // another value.
    const uint8_t other_keys[] = {'q', 'Q', 'z', ' ', 'p', '?', KEY_UP, KEY_F1, KEY_NONE, 27, 200};
    for (int32_t mode : {MODE_WIDTH, MODE_OFFSET}) {
        for (uint8_t key : other_keys) {
            entry_line = EntryLine{};
            ViewState view = view_at(7, 2, 10, 5);
            // Setting the mode directly skips the opening key, which leaves two redraws: the typed
            // 1 and the key under test.
            view.mode = mode;
            press_text(view, "1", 1000);
            press(view, key, 1000);
            ViewState expected = view_at(7, 2, 10, 5);
            expected.mode = mode;
            expected.redraw = 2;
            expect_same_view(view, expected, "key " + std::to_string(key));
            expect_entry_line("1", "key " + std::to_string(key));
        }
    }
}

TEST_F(KeyTest, EachPromptOpensEmpty) {
    ViewState view = view_at(0, 7, 100, 5);
    press(view, 'w', 1000);
    press_text(view, "42", 1000);
    press(view, KEY_ESC, 1000);
    press(view, 'o', 1000);
    EXPECT_EQ(view.mode, MODE_OFFSET);
    expect_entry_line("", "offset prompt after a cancelled width prompt");
}

} // namespace
