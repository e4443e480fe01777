#include "render/converters.h"
ConvertPixelFn find_convertpixel(uint16_t, FormatCode) {
    return nullptr;
}
