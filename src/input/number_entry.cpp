// The width and offset prompts: the typed text is kept as it is and read only at Enter,
// so any mix of the accepted characters can be typed in any order.
#include "input/number_entry.h"

#include <cstdlib>
#include <cstring>

#include "app/view_state.h"
#include "input/key_codes.h"

namespace {

constexpr uint32_t WIDTH_FLOOR = 1;
constexpr uint32_t OFFSET_FLOOR = 0;

bool is_entry_char(uint8_t key) {
    return key == '+' || key == '-' || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') ||
           (key >= 'a' && key <= 'f') || key == 'x' || key == 'X';
}

bool is_hex_mark(char c) {
    return c == 'x' || c == 'X';
}

// Position ENTRY_MAX is never written with a character, so the text stays terminated.
void entry_append(EntryLine &line, char c) {
    if (line.entry_len >= ENTRY_MAX)
        return;
    line.entry_text[line.entry_len] = c;
    line.entry_len += 1;
    line.entry_text[line.entry_len] = '\0';
}

void entry_backspace(EntryLine &line) {
    if (line.entry_len > 0)
        line.entry_len -= 1;
    line.entry_text[line.entry_len] = '\0';
}

void entry_close(EntryLine &line, int32_t &mode) {
    line.entry_len = 0;
    line.entry_text[0] = '\0';
    mode = MODE_VIEW;
}

void entry_enter(EntryLine &line, int32_t &mode, uint32_t &width, uint32_t &offset) {
    if (line.entry_len > 0) {
        EntryNumber number = parse_entry_text(line.entry_text, line.entry_len);
        if (mode == MODE_WIDTH)
            apply_entry_number(number, width, WIDTH_FLOOR);
        else
            apply_entry_number(number, offset, OFFSET_FLOOR);
    }
    entry_close(line, mode);
}

// The base is 16 when "x" comes first or second; a character before it, normally the "0"
// of "0x", is skipped whatever it is.
const char *find_digits(const char *number_text, int &base) {
    base = 16;
    if (is_hex_mark(number_text[0]))
        return number_text + 1;
    if (number_text[0] != '\0' && is_hex_mark(number_text[1]))
        return number_text + 2;
    base = 10;
    return number_text;
}

} // namespace

void number_entry_key(uint8_t key, EntryLine &line, int32_t &mode, uint8_t &redraw, uint32_t &width,
                      uint32_t &offset) {
    if (is_entry_char(key))
        entry_append(line, static_cast<char>(key));
    else if (key == KEY_BACKSPACE)
        entry_backspace(line);
    else if (key == KEY_ESC)
        entry_close(line, mode);
    else if (key == KEY_ENTER)
        entry_enter(line, mode, width, offset);
    add_pending_redraw(redraw);
}

EntryNumber parse_entry_text(const char *text, uint16_t length) {
    char copy[ENTRY_MAX + 1];
    length = length < ENTRY_MAX ? length : ENTRY_MAX;
    std::memcpy(copy, text, length);
    copy[length] = '\0';

    EntryNumber number{0, 0};
    const char *number_text = copy;
    if (copy[0] == '-' || copy[0] == '+') {
        number.sign = copy[0] == '-' ? -1 : 1;
        number_text += 1;
    }
    int base = 10;
    const char *digits = find_digits(number_text, base);
    // strtoll saturates beyond the 64-bit range; only the low 32 bits of the result count.
    long long value = std::strtoll(digits, nullptr, base);
    number.value = static_cast<uint32_t>(static_cast<unsigned long long>(value));
    return number;
}

void apply_entry_number(EntryNumber number, uint32_t &target, uint32_t floor) {
    if (number.sign == 0)
        target = number.value;
    else if (number.sign > 0)
        target += number.value;
    else
        target = number.value <= target ? target - number.value : floor;
}
