#include "render/renderer.h"
#include <cstring>
Status render_view(const uint8_t *, uint32_t file_size, uint32_t offset, uint8_t, uint32_t,
                   FormatCode, uint32_t *back_buffer, uint32_t xres, uint32_t yres, uint16_t depth,
                   uint32_t) {
    std::memset(back_buffer, 0, size_t{xres} * yres * (depth / 8));
    return offset >= file_size ? ERR_NONE : (depth == 32 ? ERR_NONE : ERR_NO_CONVERTER);
}
