// What the viewer should show: the same keys replayed through the key commands in this
// process, and the frame the renderer and the overlay draw for the resulting view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/view_state.h"

struct ExpectedView {
    ViewState view;
    std::string file;
    uint32_t xres;
    uint32_t yres;
};

// The view at start-up for this file and screen; also empties the entry line.
ExpectedView expected_start(const std::string &file, uint32_t xres, uint32_t yres);

// Handles one key code as the viewer does.
void expected_key(ExpectedView &expected, uint8_t key);

// The frame the viewer draws for the view (overlay included).
std::vector<uint32_t> expected_frame(const ExpectedView &expected);

// The key code each terminal byte sequence below stands for, for replaying keys sent as
// bytes: the sequences the viewer knows and single printable characters.
uint8_t key_code_of(const std::string &bytes);
