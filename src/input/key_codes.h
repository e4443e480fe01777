// Key codes: printable ASCII as itself, the other keys as below.
#pragma once

#include <cstdint>

constexpr uint8_t KEY_NONE = 0;
constexpr uint8_t KEY_ENTER = 10;
constexpr uint8_t KEY_UP = 128;
constexpr uint8_t KEY_DOWN = 129;
constexpr uint8_t KEY_LEFT = 130;
constexpr uint8_t KEY_RIGHT = 131;
constexpr uint8_t KEY_ESC = 132;
constexpr uint8_t KEY_BACKSPACE = 133;
constexpr uint8_t KEY_PGUP = 134;
constexpr uint8_t KEY_PGDN = 135;
constexpr uint8_t KEY_F1 = 136;
