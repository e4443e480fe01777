// Sharing the framebuffer with the other virtual terminals of the Linux console.
#pragma once

// Finds once whether stdin is a virtual terminal of the console, and which one.
void vt_init();

struct VtPass {
    bool write_frame;     // our terminal is on screen (or we cannot tell): draw on the device
    bool repaint_console; // another terminal has just come on screen: let the console redraw it
};

// Asks the console which terminal is active, once per pass of the main loop.
VtPass vt_poll();
