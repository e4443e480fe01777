// Turns the bytes of one read of the terminal into one key code.
#pragma once

#include <cstddef>
#include <cstdint>

// count is the number of bytes read, 1 to 4.
uint8_t decode_key(const uint8_t *bytes, size_t count);
