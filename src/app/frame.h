// One frame of a view, as the viewer shows it: the picture, then the overlay on it.
#pragma once

#include <cstdint>

#include "app/status.h"
#include "app/view_state.h"

// Renders the view of the file into buffer (xres x yres pixels of depth bits), then draws
// the overlay of the view's mode on it. entry_text is a consistent copy of the typed prompt
// text (terminated), read only in the two prompt modes. Returns the first failing step's
// status, 0 when both succeed.
Status compose_frame(const uint8_t *file_image, uint32_t file_size, const ViewState &view,
                     const char *entry_text, uint32_t *buffer, uint32_t xres, uint32_t yres,
                     uint16_t depth);
