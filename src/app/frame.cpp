/*
 * Composes a frame in two passes over one buffer, picture first and overlay second, because the
 * overlay has to land on finished pixels.
 */
#include "app/frame.h"

#include "overlay/overlay.h"
#include "render/pixel_formats.h"
#include "render/renderer.h"

Status compose_frame(const uint8_t *file_image, uint32_t file_size, const ViewState &view,
                     const char *entry_text, uint32_t *buffer, uint32_t xres, uint32_t yres,
                     uint16_t depth) {
    // view.format indexes the table unchecked, so it must already be valid.
    const Status status =
        render_view(file_image, file_size, view.offset, view.bit, view.width,
                    format_codes[view.format], buffer, xres, yres, depth, view.zoom);
    // A failed render skips the overlay.
    if (status != ERR_NONE)
        return status;
    return draw_overlay(buffer, xres, yres, depth, view.offset, view.width, view.format, view.zoom,
                        view.mode, view.info_hidden, view.hex_display, entry_text);
}
