// Key codes: printable ASCII as itself, the other keys as below.
#pragma once

#include <cstdint>

enum : uint8_t {
    KEY_NONE = 0,
    KEY_ENTER = 10,
    KEY_UP = 128,
    KEY_DOWN = 129,
    KEY_LEFT = 130,
    KEY_RIGHT = 131,
    KEY_ESC = 132,
    KEY_BACKSPACE = 133,
    KEY_PGUP = 134,
    KEY_PGDN = 135,
    KEY_F1 = 136,
};
