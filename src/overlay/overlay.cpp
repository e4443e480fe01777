#include "overlay/overlay.h"
Status draw_overlay(uint32_t *, uint32_t, uint32_t, uint16_t, uint32_t, uint32_t, uint16_t,
                    uint32_t, int32_t, uint8_t, uint8_t, const char *) {
    return ERR_NONE;
}
