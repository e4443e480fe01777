/*
 * Feeds byte sequences, each standing for one read from the terminal, to decode_key and checks the
 * single key code that comes back. The number of bytes decides how they are understood: one byte
 * is translated, two give the first byte untranslated, and three or four must match a known escape
 * sequence as a whole or give KEY_NONE. A table covers the sequences, and a loop covers all 256
 * single bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "input/key_codes.h"
#include "input/key_decode.h"

namespace {

struct DecodeCase {
    const char *name;
    // The length matters as much as the content, since its size is passed on as the length of the
    // read.
    std::vector<uint8_t> bytes;
    uint8_t key;
};

// The same byte can decode differently by length: 127 alone is Backspace, but 127 followed by a is
// returned as 127. Nothing is matched by prefix, so a complete cursor sequence with one byte more
// gives KEY_NONE.
const DecodeCase decode_cases[] = {
    {"delete is backspace", {127}, KEY_BACKSPACE},
    {"ctrl-h is backspace", {8}, KEY_BACKSPACE},
    {"lone esc", {27}, KEY_ESC},
    {"newline is enter", {10}, KEY_ENTER},
    {"untranslated carriage return", {13}, KEY_NONE},
    {"space", {32}, 32},
    {"letter", {'p'}, 'p'},
    {"tilde, last printable", {126}, 126},
    {"nul", {0}, KEY_NONE},
    {"ctrl-a", {1}, KEY_NONE},
    {"unit separator", {31}, KEY_NONE},
    {"high byte 128 is not cursor up", {128}, KEY_NONE},
    {"high byte 200", {200}, KEY_NONE},
    {"high byte 255", {255}, KEY_NONE},
    {"two printables give the first", {'a', 'b'}, 'a'},
    {"esc and x give raw 27, not esc", {27, 'x'}, 27},
    {"two bytes pass a high byte undecoded", {200, 1}, 200},
    {"two bytes pass delete undecoded", {127, 'a'}, 127},
    {"up", {27, '[', 'A'}, KEY_UP},
    {"down", {27, '[', 'B'}, KEY_DOWN},
    {"right", {27, '[', 'C'}, KEY_RIGHT},
    {"left", {27, '[', 'D'}, KEY_LEFT},
    {"f1 in the O form", {27, 'O', 'P'}, KEY_F1},
    {"f2 in the O form", {27, 'O', 'Q'}, KEY_NONE},
    {"up in the O form", {27, 'O', 'A'}, KEY_NONE},
    {"three printables", {'a', 'b', 'c'}, KEY_NONE},
    {"esc [ 5 without tilde", {27, '[', '5'}, KEY_NONE},
    {"page up", {27, '[', '5', '~'}, KEY_PGUP},
    {"page down", {27, '[', '6', '~'}, KEY_PGDN},
    {"esc [ 5 then not tilde", {27, '[', '5', 'x'}, KEY_NONE},
    {"f1 of the linux console", {27, '[', '[', 'A'}, KEY_F1},
    {"f2 of the linux console", {27, '[', '[', 'B'}, KEY_NONE},
    {"delete key", {27, '[', '3', '~'}, KEY_NONE},
    {"first four bytes of f5", {27, '[', '1', '5'}, KEY_NONE},
    {"four printables", {'a', 'b', 'c', 'd'}, KEY_NONE},
    {"up followed by a typed-ahead byte", {27, '[', 'A', 'j'}, KEY_NONE},
};

TEST(DecodeKey, TableOfReads) {
    for (const DecodeCase &c : decode_cases)
        EXPECT_EQ(decode_key(c.bytes.data(), c.bytes.size()), c.key) << c.name;
}

// Every single byte has exactly one meaning; the named codes 128 to 136 never come from one.
TEST(DecodeKey, EverySingleByte) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop; it
    // also prints as a number in a failure message.
    for (int value = 0; value < 256; ++value) {
        auto byte = static_cast<uint8_t>(value);
        uint8_t key = decode_key(&byte, 1);
        // Backspace, Enter and Esc come before the printable range, and what is left over is the
        // other control bytes and everything from 128 up.
        if (value == 8 || value == 127)
            EXPECT_EQ(key, KEY_BACKSPACE) << value;
        else if (value == 10)
            EXPECT_EQ(key, KEY_ENTER) << value;
        else if (value == 27)
            EXPECT_EQ(key, KEY_ESC) << value;
        else if (value >= 32 && value <= 126)
            EXPECT_EQ(key, byte) << value;
        else
            EXPECT_EQ(key, KEY_NONE) << value;
    }
}

} // namespace
