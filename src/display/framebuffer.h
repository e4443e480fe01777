// The framebuffer device /dev/fb0: probe, back buffer, frame writes, release.
#pragma once

#include <cstdint>

#include "app/status.h"

// The probed screen: depth is 32 for an accepted XRGB 8888 device, otherwise 0.
struct ScreenInfo {
    uint32_t xres;
    uint32_t yres;
    uint16_t depth;
};

Status fb_open(uint32_t *&back_buffer, uint32_t &xres, uint32_t &yres, uint16_t &depth,
               bool verbose);
Status fb_flush(const uint32_t *back_buffer, uint32_t xres, uint32_t yres, uint16_t depth,
                bool verbose);
Status fb_close(uint32_t *&back_buffer, bool verbose);

// Makes the framebuffer console redraw its text screen. Only async-signal-safe calls.
void console_repaint();
