// Turns the bytes of one read into one key code. The reader takes each read as one
// keystroke: a terminal sends an escape sequence whole, so the number of bytes tells a
// plain key from a sequence, and only the sequences below are known.
#include "input/key_decode.h"

#include <cstring>

#include "input/key_codes.h"

namespace {

struct KeySequence {
    uint8_t bytes[4];
    uint8_t count;
    uint8_t key;
};

constexpr KeySequence key_sequences[] = {
    {{27, '[', 'A'}, 3, KEY_UP},
    {{27, '[', 'B'}, 3, KEY_DOWN},
    {{27, '[', 'C'}, 3, KEY_RIGHT},
    {{27, '[', 'D'}, 3, KEY_LEFT},
    {{27, 'O', 'P'}, 3, KEY_F1},
    {{27, '[', '5', '~'}, 4, KEY_PGUP},
    {{27, '[', '6', '~'}, 4, KEY_PGDN},
    {{27, '[', '[', 'A'}, 4, KEY_F1}, // F1 as the Linux console sends it
};

uint8_t decode_single_byte(uint8_t byte) {
    if (byte == 127 || byte == 8)
        return KEY_BACKSPACE;
    if (byte == 27)
        return KEY_ESC;
    if (byte == 10)
        return KEY_ENTER;
    if (byte >= 32 && byte <= 126)
        return byte;
    return KEY_NONE;
}

uint8_t decode_sequence(const uint8_t *bytes, size_t count) {
    for (const KeySequence &sequence : key_sequences)
        if (sequence.count == count && std::memcmp(sequence.bytes, bytes, count) == 0)
            return sequence.key;
    return KEY_NONE;
}

} // namespace

uint8_t decode_key(const uint8_t *bytes, size_t count) {
    if (count == 1)
        return decode_single_byte(bytes[0]);
    // Two bytes are no known sequence; the first one goes through as it came.
    if (count == 2)
        return bytes[0];
    return decode_sequence(bytes, count);
}
