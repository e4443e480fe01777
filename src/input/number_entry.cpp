#include "input/number_entry.h"
void number_entry_key(uint8_t, int32_t &, uint8_t &, uint32_t &, uint32_t &) {}
EntryNumber parse_entry_text(const char *, uint16_t) {
    return {0, 0};
}
