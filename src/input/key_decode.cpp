#include "input/key_decode.h"
#include "input/key_codes.h"
uint8_t decode_key(const uint8_t *bytes, size_t count) {
    return count == 1 && bytes[0] >= 32 && bytes[0] <= 126 ? bytes[0] : KEY_NONE;
}
