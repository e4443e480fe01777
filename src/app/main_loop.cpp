/*
 * Each pass copies the shared view under view_mutex, composes the back buffer from that copy if a
 * redraw is pending, then offers the back buffer to the screen even when nothing was drawn.
 * Composing and flushing run without the lock, so the view can change meanwhile. A quit request, a
 * status posted in the view or a failing step ends the loop.
 */
#include "app/main_loop.h"

#include <cstring>
#include <mutex>
#include <unistd.h>

#include "app/frame.h"
#include "display/console_signals.h"
#include "display/vt.h"

namespace {

// The view as one frame draws it, copied under the lock so it never mixes two keys.
struct FrameView {
    ViewState view;
    char entry_text[ENTRY_MAX + 1];
};

// Returns false with the status to leave with when the loop is to end.
bool take_frame_view(ViewState &view, FrameView &frame, Status &status) {
    const std::lock_guard<std::mutex> lock(view_mutex);
    if (view.quit != 0) {
        status = ERR_NONE;
        return false;
    }
    if (view.status != ERR_NONE) {
        status = view.status;
        return false;
    }
    // Done before the copy below, so the frame taken in this same pass already sees the added
    // redraw.
    if (console_signals_take_resumed())
        add_pending_redraw(view.redraw);
    frame.view = view;
    std::memcpy(frame.entry_text, entry_line.entry_text, sizeof frame.entry_text);
    frame.entry_text[ENTRY_MAX] = '\0';
    return true;
}

Status draw_frame(const FrameView &frame, const FrameTarget &target) {
    const ScreenInfo &s = target.screen;
    return compose_frame(target.file_image, target.file_size, frame.view, frame.entry_text,
                         target.back_buffer, s.xres, s.yres, s.depth);
}

void consume_redraw(ViewState &view) {
    const std::lock_guard<std::mutex> lock(view_mutex);
    // Takes off one instead of clearing the count, because a key may have added its own while the
    // frame was composed: 1 pending at the copy and 1 added since leave 1, and the next pass draws
    // the newer view.
    --view.redraw;
}

// Another virtual terminal on screen owns the framebuffer: leave it alone.
Status show_frame(const FrameTarget &target) {
    const VtPass vt = vt_poll();
    if (vt.repaint_console)
        console_repaint();
    // Skipping the write counts as success and the loop goes on; the back buffer keeps the frame,
    // so a later pass can write it without composing again.
    if (!vt.write_frame)
        return ERR_NONE;
    const ScreenInfo &s = target.screen;
    return fb_flush(target.back_buffer, s.xres, s.yres, s.depth, true);
}

PassResult fail_with(ViewState &view, Status status) {
    const std::lock_guard<std::mutex> lock(view_mutex);
    view.quit = 1;
    return {true, status, false};
}

} // namespace

PassResult main_loop_pass(ViewState &view, const FrameTarget &target) {
    FrameView frame;
    Status status = ERR_NONE;
    if (!take_frame_view(view, frame, status))
        return {true, status, false};
    const bool drew = frame.view.redraw != 0;
    if (drew) {
        status = draw_frame(frame, target);
        if (status != ERR_NONE)
            return fail_with(view, status);
        consume_redraw(view);
    }
    status = show_frame(target);
    if (status != ERR_NONE)
        return fail_with(view, status);
    return {false, ERR_NONE, drew};
}

Status main_loop(ViewState &view, const FrameTarget &target) {
    for (;;) {
        const PassResult pass = main_loop_pass(view, target);
        if (pass.leave)
            return pass.status;
        usleep(REFRESH_PERIOD_US);
    }
}
