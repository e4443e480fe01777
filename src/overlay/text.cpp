#include "overlay/text.h"
void printchar(uint32_t *, uint32_t, uint8_t) {}
Status print_text(uint32_t *, const char *, uint16_t, uint32_t, uint32_t, uint16_t, uint32_t,
                  uint32_t, uint32_t) {
    return ERR_NONE;
}
