#include "input/key_commands.h"
void handle_key(uint8_t key, uint32_t &, uint8_t &, uint32_t &, uint16_t &, uint32_t &, int32_t &,
                uint8_t &, uint8_t &quit, uint8_t &, uint8_t &, uint32_t) {
    if (key == 'q')
        quit = 1;
}
