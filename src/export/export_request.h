// What pixgrub-export is asked to draw, and the options that say so.
#pragma once

#include <cstdint>

#include "app/view_state.h"

// What is drawn.
constexpr int32_t EXPORT_VIEW = 0;   // the view's picture, every pixel of every row
constexpr int32_t EXPORT_SCREEN = 1; // the frame the viewer shows on a screen, overlay included
constexpr int32_t EXPORT_SHEET = 2;  // the nine formats side by side, each under its name

struct ExportRequest {
    int32_t kind;   // EXPORT_*
    ViewState view; // offset, bit, width, format and zoom; the screen's overlay fields too
    uint32_t rows;  // rows to draw; 0 for every row from the offset to the end of the file
    uint32_t screen_xres;
    uint32_t screen_yres;
};

struct ExportOptions {
    ExportRequest request;
    const char *input;  // FILE
    const char *output; // OUT.png, "-" for standard output
};

// What parse_export_options found: go on and draw, stop with success (the help or the
// version was printed), or stop with EXIT_CLI_USAGE (the message was printed).
constexpr int32_t PARSE_RUN = 0;
constexpr int32_t PARSE_DONE = 1;
constexpr int32_t PARSE_FAILED = 2;

// Reads the command line; the view starts as the viewer's does.
int32_t parse_export_options(int argc, char **argv, ExportOptions &options);

extern const char EXPORT_PROGRAM[];
extern const char EXPORT_USAGE[];
