// The main loop: draw when a redraw is pending, write the frame every pass.
#pragma once

#include <cstdint>

#include "app/status.h"
#include "app/view_state.h"
#include "display/framebuffer.h"

// The pause at the end of each pass.
constexpr unsigned REFRESH_PERIOD_US = 25000;

// What every pass draws from and into; fixed for the run.
struct FrameTarget {
    const uint8_t *file_image;
    uint32_t file_size;
    uint32_t *back_buffer;
    ScreenInfo screen;
};

// The result of one pass: whether the loop goes on, the status it leaves with, and
// whether the pass drew a frame (consuming one pending redraw).
struct PassResult {
    bool leave;
    Status status;
    bool drew;
};

// One pass without the pause. On a failure it sets quit so the key reader stops too.
PassResult main_loop_pass(ViewState &view, const FrameTarget &target);

// Runs passes until the user quits or a step fails; returns the final status.
Status main_loop(ViewState &view, const FrameTarget &target);
