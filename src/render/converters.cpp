/*
 * Looks up per-pixel functions by screen depth and format code; render_view only tests both
 * results for null, and then leaves a black frame and returns ERR_NO_CONVERTER.
 */
#include "render/converters.h"

// ---- Choice by screen depth and format ------------------------------------------------------

struct ConverterEntry {
    FormatCode code;
    ConvertPixelFn convert;
};

// The converters of the 32-bit screen, one row per format code.
static const ConverterEntry CONVERTERS_32BIT[] = {
    {0x0001, convert_1bit},
    {0x0002, convert_2bit},
    {0x0004, convert_4bit},
    {0x0004 | FMT_NIBBLE_SWAP, convert_4bit_swapped},
    {0x0008, convert_8bit},
    {0x0010, convert_16bit_1555},
    {0x0010 | FMT_RGB565, convert_16bit_565},
    {0x0018, convert_24bit},
    {0x0020, convert_32bit},
};

ConvertPixelFn find_convertpixel(uint16_t depth, FormatCode code) {
    if (depth != 32) {
        return nullptr;
    }
    for (const ConverterEntry &entry : CONVERTERS_32BIT) {
        // The whole code must match, flags included: 0x0010 finds the 1555 converter, 0x0110 the
        // 565 one, and 0x0108 nothing.
        if (entry.code == code) {
            return entry.convert;
        }
    }
    return nullptr;
}

DoublePixelFn find_doublepixel(uint16_t depth) {
    return depth == 32 ? double_32bit : nullptr;
}
