// A plain model of the width and offset prompts, written straight from their rules on top
// of the C library's strtoll, for checking number_entry_key against: the typed line as a
// string, Enter's reading of it, and the result on the target.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/view_state.h"
#include "input/key_codes.h"

struct ReferencePrompt {
    std::string line;
    int32_t mode; // MODE_WIDTH or MODE_OFFSET while open, MODE_VIEW once closed
    uint32_t width;
    uint32_t offset;
};

inline bool reference_is_entry_char(uint8_t key) {
    const std::string accepted = "+-0123456789ABCDEFabcdefxX";
    return key != 0 && accepted.find(static_cast<char>(key)) != std::string::npos;
}

// Enter's value of a typed text applied to a target whose floor is `floor`.
inline uint32_t reference_apply(const std::string &text, uint32_t target, uint32_t floor) {
    std::string number = text;
    char sign = 0;
    if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
        sign = number[0];
        number.erase(0, 1);
    }
    int base = 10;
    if (!number.empty() && (number[0] == 'x' || number[0] == 'X')) {
        base = 16;
        number.erase(0, 1);
    } else if (number.size() >= 2 && (number[1] == 'x' || number[1] == 'X')) {
        base = 16;
        number.erase(0, 2);
    }
    const long long converted = std::strtoll(number.c_str(), nullptr, base);
    const uint64_t value = static_cast<unsigned long long>(converted) & 0xFFFFFFFFull;
    if (sign == '+')
        return static_cast<uint32_t>((uint64_t{target} + value) % 0x100000000ull);
    if (sign == '-')
        return value <= target ? static_cast<uint32_t>(target - value) : floor;
    return static_cast<uint32_t>(value);
}

// One key at an open prompt.
inline void reference_key(ReferencePrompt &prompt, uint8_t key) {
    if (reference_is_entry_char(key)) {
        if (prompt.line.size() < ENTRY_MAX)
            prompt.line.push_back(static_cast<char>(key));
    } else if (key == KEY_BACKSPACE) {
        if (!prompt.line.empty())
            prompt.line.pop_back();
    } else if (key == KEY_ESC || key == KEY_ENTER) {
        if (key == KEY_ENTER && !prompt.line.empty()) {
            if (prompt.mode == MODE_WIDTH)
                prompt.width = reference_apply(prompt.line, prompt.width, 1);
            else
                prompt.offset = reference_apply(prompt.line, prompt.offset, 0);
        }
        prompt.line.clear();
        prompt.mode = MODE_VIEW;
    }
}
