// The overlay screens: help box, prompt line, info block and zoom line, their order and
// the stop at the first element that cannot be drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/view_state.h"
#include "overlay/overlay.h"
#include "text_oracle.h"

namespace {

// The view values that draw_overlay is handed, with their start-up defaults.
struct View {
    uint32_t offset = 0;
    uint32_t width = 256;
    uint16_t format = 5;
    uint32_t zoom = 1;
    int32_t mode = MODE_VIEW;
    uint8_t info_hidden = 0;
    uint8_t hex_display = 0;
    // Borrowed pointer: the string behind it has to stay alive and unchanged until draw has
    // returned.
    const char *entry_text = "";
};

// Draws onto the canvas in place and returns the status together with whatever went to stdout, so
// a test can check the pixels, the result and the message of one call.
Printed draw(Canvas &canvas, const View &view, uint16_t depth = 32) {
    return capture_stdout([&] {
        return draw_overlay(canvas.data(), canvas.xres, canvas.yres, depth, view.offset, view.width,
                            view.format, view.zoom, view.mode, view.info_hidden, view.hex_display,
                            view.entry_text);
    });
}

// Cuts HELP_TEXT at its newlines, which are dropped, so that a test can paint or measure one line
// at a time.
std::vector<std::string> help_lines() {
    std::vector<std::string> lines;
    std::string text(HELP_TEXT, HELP_TEXT_LENGTH);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // The text has no newline at its end, so the last line is the remainder after the loop. With a
    // closing newline this would add an empty 26th line.
    lines.push_back(text.substr(start));
    return lines;
}

// Paints the expected block from the top down as width, offset, format, the reverse of the
// parameter order. Each cell dims the pixels already there, so call this after painting anything
// that lies underneath. The canvas must be at least 48 rows high and as wide as the longest line,
// because paint_cell does no bounds check.
void paint_info_block(Canvas &canvas, const std::string &format_line,
                      const std::string &offset_line, const std::string &width_line) {
    paint_line_right(canvas, 0, width_line);
    paint_line_right(canvas, 16, offset_line);
    paint_line_right(canvas, 32, format_line);
}

// ---- help text --------------------------------------------------------------------------

TEST(HelpText, IsTheKeyListAsListed) {
    const char *const expected[] = {
        "                                                          ",
        " Controls:                                                ",
        "                                                          ",
        " Up      k          -  Scroll one row of pixels up        ",
        " Down    j          -  Scroll one row of pixels down      ",
        " Left               -  Scroll one pixel to the left       ",
        " Right              -  Scroll one pixel to the right      ",
        " h                  -  Move the offset one byte forward   ",
        " l                  -  Move the offset one byte backward  ",
        " PgUp    K          -  Scroll sixteen rows of pixels up   ",
        " PgDown  J          -  Scroll sixteen rows of pixels down ",
        " o       O          -  Set offset                         ",
        " H                  -  Subtract one pixel from the width  ",
        " L                  -  Add one pixel to the width         ",
        " w       W          -  Set width                          ",
        " +                  -  Zoom in                            ",
        " -                  -  Zoom out                           ",
        " 0                  -  Reset zoom                         ",
        " p                  -  Next pixel encoding format         ",
        " P                  -  Previous pixel encoding format     ",
        " x       X          -  Toggle decimal/hexademical display ",
        " v       V          -  Toggle display                     ",
        " F1      ?          -  Display this screen                ",
        " Esc     Q       q  -  Quit the program                   ",
        "                                                          ",
    };
    // 25 lines of 58 characters make 1450, and the 24 newlines between them bring it to 1474.
    EXPECT_EQ(std::strlen(HELP_TEXT), 1474u);
    EXPECT_EQ(HELP_TEXT_LENGTH, 1474u);
    std::vector<std::string> lines = help_lines();
    // Has to stop the test on a mismatch, since the loop below indexes expected, which has 25
    // entries.
    ASSERT_EQ(lines.size(), 25u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        EXPECT_EQ(lines[i].size(), 58u) << "line " << i + 1;
    }
    // The key lines are the 4th to the 24th; the heading, the empty lines around it and the
    // closing empty line have no dash. A fixed column keeps the descriptions aligned.
    for (size_t i = 3; i < 24; ++i) {
        EXPECT_EQ(lines[i].substr(19, 4), " -  ") << "line " << i + 1;
    }
}

// ---- help box ---------------------------------------------------------------------------

TEST(DrawOverlay, HelpBoxIsCentredAndSolidlyDark) {
    Canvas canvas = gradient_canvas(640, 480);
    const Canvas background = canvas;
    View view;
    view.mode = MODE_HELP;
    // Without this the info block would be drawn over the picture as well and spoil the comparison
    // with the box alone.
    view.info_hidden = 1;
    Printed printed = draw(canvas, view);
    ASSERT_EQ(printed.status, ERR_NONE);
    EXPECT_EQ(printed.out, "");

    Canvas expected = background;
    std::vector<std::string> lines = help_lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        // The box is 58 * 8 = 464 pixels wide and 25 * 16 = 400 high, which leaves margins of (640
        // - 464) / 2 = 88 and (480 - 400) / 2 = 40.
        paint_line(expected, 88, 40 + static_cast<uint32_t>(16 * i), lines[i]);
    }
    EXPECT_TRUE(same_pixels(canvas, expected));

    // Independently of the glyphs: inside columns 88-551 and rows 40-439 every pixel is
    // white or the dimmed picture, with no white in the empty lines; outside, untouched.
    for (uint32_t y = 0; y < 480; ++y) {
        bool empty_line = (y >= 40 && y < 56) || (y >= 72 && y < 88) || y >= 424;
        for (uint32_t x = 0; x < 640; ++x) {
            uint32_t pixel = canvas.at(x, y);
            if (x < 88 || x > 551 || y < 40 || y > 439) {
                ASSERT_EQ(pixel, background.at(x, y)) << x << ", " << y;
            } else if (pixel != dimmed(background.at(x, y))) {
                // Dimming divides each channel by 8, so a dimmed channel is at most 31 and can't
                // be mistaken for white. A pixel that is neither dimmed nor white is therefore an
                // error.
                ASSERT_EQ(pixel, 0x00FFFFFFu) << x << ", " << y;
                ASSERT_FALSE(empty_line) << x << ", " << y;
            }
        }
    }
}

TEST(DrawOverlay, InfoBlockAndZoomLineDarkenTheHelpBoxAgain) {
    // Exactly the size of the help box, so the box starts at (0, 0) and the right-aligned lines
    // must overlap it.
    Canvas canvas = gradient_canvas(464, 400);
    Canvas expected = canvas;
    View view;
    view.mode = MODE_HELP;
    view.zoom = 2;
    ASSERT_EQ(draw(canvas, view).status, ERR_NONE);
    std::vector<std::string> lines = help_lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        paint_line(expected, 0, static_cast<uint32_t>(16 * i), lines[i]);
    }
    // Painted after the help lines because the order shows in the pixels: a white help pixel under
    // one of these cells is dimmed to 31 per channel unless the new glyph covers it, and the
    // picture behind is dimmed twice.
    paint_info_block(expected, "Format: 16 Bit (XRGB 1555)", "Offset: 0", "Width: 256");
    paint_line_right(expected, 48, "Zoom: 2X");
    EXPECT_TRUE(same_pixels(canvas, expected));
}

// ---- info block and zoom line -----------------------------------------------------------

struct InfoCase {
    const char *what;
    View view;
    const char *format_line;
    const char *offset_line;
    const char *width_line;
    const char *zoom_line; // nullptr: none
};

// Leaves the mode at MODE_VIEW with the info block shown, so only the info lines and perhaps the
// zoom line are drawn.
View view_with(uint32_t offset, uint32_t width, uint16_t format, uint32_t zoom, uint8_t hex) {
    View view;
    view.offset = offset;
    view.width = width;
    view.format = format;
    view.zoom = zoom;
    view.hex_display = hex;
    return view;
}

// In hexadecimal the offset is padded to six digits and may grow beyond them: 255 gives 0x0000FF,
// while 0x1234567 keeps its seven. The width is not padded, so 1 gives 0x1, and the zoom is
// decimal in both displays.
const InfoCase INFO_CASES[] = {
    {"start-up, decimal", view_with(0, 256, 5, 1, 0), "Format: 16 Bit (XRGB 1555)", "Offset: 0",
     "Width: 256", nullptr},
    {"start-up, hexadecimal", view_with(0, 256, 5, 1, 1), "Format: 16 Bit (XRGB 1555)",
     "Offset: 0x000000", "Width: 0x100", nullptr},
    {"zoom 3", view_with(0, 256, 5, 3, 0), "Format: 16 Bit (XRGB 1555)", "Offset: 0", "Width: 256",
     "Zoom: 3X"},
    {"zoom stays decimal", view_with(255, 1, 0, 12, 1), "Format: 1 Bit (B/W)", "Offset: 0x0000FF",
     "Width: 0x1", "Zoom: 12X"},
    {"seven hex digits", view_with(0x1234567, 0xABCDEF, 8, 1, 1), "Format: 32 Bit (XRGB 8888)",
     "Offset: 0x1234567", "Width: 0xABCDEF", nullptr},
    {"largest numbers", view_with(4294967295u, 4294967295u, 3, 4294967295u, 0),
     "Format: 4 Bit (Grayscale) (Reversed Nibbles)", "Offset: 4294967295", "Width: 4294967295",
     "Zoom: 4294967295X"},
    {"largest numbers, hexadecimal", view_with(4294967295u, 4294967295u, 7, 1, 1),
     "Format: 24 Bit (RGB 555)", "Offset: 0xFFFFFFFF", "Width: 0xFFFFFFFF", nullptr},
};

TEST(DrawOverlay, InfoBlockStandsRightAlignedInReverseLineOrder) {
    for (const InfoCase &c : INFO_CASES) {
        // 400 columns hold the longest format line, 44 characters or 352 pixels. Four text lines
        // take 64 of the 80 rows, so anything drawn below them would show.
        Canvas canvas = gradient_canvas(400, 80);
        Canvas expected = canvas;
        Printed printed = draw(canvas, c.view);
        EXPECT_EQ(printed.status, ERR_NONE) << c.what;
        EXPECT_EQ(printed.out, "") << c.what;
        paint_info_block(expected, c.format_line, c.offset_line, c.width_line);
        // A zoom of 1 has no line of its own; the rows from 48 down must then stay untouched.
        if (c.zoom_line != nullptr) {
            paint_line_right(expected, 48, c.zoom_line);
        }
        EXPECT_TRUE(same_pixels(canvas, expected)) << c.what;
    }
}

TEST(DrawOverlay, LongestInfoBlockNeeds352Columns) {
    View view = view_with(4294967295u, 4294967295u, 3, 1, 0);
    Canvas wide = gradient_canvas(352, 48);
    EXPECT_EQ(draw(wide, view).status, ERR_NONE);
    Canvas narrow = gradient_canvas(351, 48);
    Printed printed = draw(narrow, view);
    EXPECT_EQ(printed.status, ERR_REPORTED);
    EXPECT_EQ(printed.out, TOO_LARGE_LINE);
    // The block is drawn whole or not at all: the offset line of 144 pixels and the width line of
    // 136 would have fitted in 351 columns, yet neither may appear.
    EXPECT_TRUE(same_pixels(narrow, gradient_canvas(351, 48)));
}

// ---- prompt line ------------------------------------------------------------------------

TEST(DrawOverlay, PromptStandsAtTheBottomLeft) {
    struct PromptCase {
        int32_t mode;
        const char *typed;
        // The whole line as shown, label included. With nothing typed it still ends in the space
        // after the colon, which is drawn as a cell.
        const char *line;
    };
    const PromptCase cases[] = {
        {MODE_OFFSET, "", "Offset: "},
        {MODE_WIDTH, "", "Width: "},
        {MODE_WIDTH, "+0x1F", "Width: +0x1F"},
        {MODE_OFFSET, "-12", "Offset: -12"},
    };
    for (const PromptCase &c : cases) {
        Canvas canvas = gradient_canvas(200, 40);
        Canvas expected = canvas;
        View view;
        view.mode = c.mode;
        view.entry_text = c.typed;
        view.info_hidden = 1;
        ASSERT_EQ(draw(canvas, view).status, ERR_NONE) << c.line;
        // The prompt takes the last 16 rows, so on a canvas 40 high it starts at row 24.
        paint_line(expected, 0, 24, c.line);
        EXPECT_TRUE(same_pixels(canvas, expected)) << c.line;
    }
}

TEST(DrawOverlay, EmptyPromptEndsInADarkCell) {
    Canvas canvas = gradient_canvas(80, 16);
    const Canvas background = canvas;
    View view;
    view.mode = MODE_OFFSET;
    view.info_hidden = 1;
    ASSERT_EQ(draw(canvas, view).status, ERR_NONE);
    for (uint32_t y = 0; y < 16; ++y) {
        // The label with its trailing space is 8 cells, or 64 pixels. Columns 56 to 63 are that
        // space: darkened, with no white pixel.
        for (uint32_t x = 56; x < 64; ++x) {
            EXPECT_EQ(canvas.at(x, y), dimmed(background.at(x, y)));
        }
        // Past the last cell the picture must be unchanged, so the darkening ends with the text
        // and does not run to the screen edge.
        for (uint32_t x = 64; x < 80; ++x) {
            EXPECT_EQ(canvas.at(x, y), background.at(x, y));
        }
    }
}

TEST(DrawOverlay, PromptOnA480WideScreenFits52TypedCharacters) {
    // 480 pixels hold 60 cells and the offset label uses 8 of them, which leaves 52.
    std::string typed(52, '7');
    View view;
    view.mode = MODE_OFFSET;
    view.entry_text = typed.c_str();
    Canvas canvas = gradient_canvas(480, 64);
    Canvas expected = canvas;
    ASSERT_EQ(draw(canvas, view).status, ERR_NONE);
    // The prompt starts at row 64 - 16 = 48, just below the three info lines in rows 0 to 47, so
    // the two don't overlap and may be painted in either order.
    paint_line(expected, 0, 48, "Offset: " + typed);
    paint_info_block(expected, "Format: 16 Bit (XRGB 1555)", "Offset: 0", "Width: 256");
    EXPECT_TRUE(same_pixels(canvas, expected));

    typed += '7';
    // Appending can move the string's storage, so the pointer has to be fetched again.
    view.entry_text = typed.c_str();
    Canvas failing = gradient_canvas(480, 64);
    Printed printed = draw(failing, view);
    EXPECT_EQ(printed.status, ERR_REPORTED);
    EXPECT_EQ(printed.out, TOO_LARGE_LINE);
    // The info block would have fitted here. Its absence shows that a failed prompt ends the
    // drawing, and that no part of the long prompt was drawn first.
    EXPECT_TRUE(same_pixels(failing, gradient_canvas(480, 64))) << "info block drawn after all";
}

TEST(DrawOverlay, FullEntryLineFitsTheTextBuffer) {
    // 63 characters is the most that the entry line holds. With the 7 of the width label they make
    // 70 cells, or 560 of the 568 columns.
    std::string typed(63, 'F');
    View view;
    view.mode = MODE_WIDTH;
    view.entry_text = typed.c_str();
    view.info_hidden = 1;
    Canvas canvas = gradient_canvas(568, 16);
    Canvas expected = canvas;
    ASSERT_EQ(draw(canvas, view).status, ERR_NONE);
    paint_line(expected, 0, 0, "Width: " + typed);
    EXPECT_TRUE(same_pixels(canvas, expected));
}

// ---- what is drawn at all, and the failures ---------------------------------------------

TEST(DrawOverlay, HiddenInfoLeavesOnlyTheFirstElement) {
    Canvas canvas = gradient_canvas(400, 64);
    View view;
    view.info_hidden = 1;
    // A zoom above 1 would normally add a line; hiding the info block has to hide that line too.
    view.zoom = 4;
    Printed printed = draw(canvas, view);
    EXPECT_EQ(printed.status, ERR_NONE);
    EXPECT_EQ(printed.out, "");
    EXPECT_TRUE(same_pixels(canvas, gradient_canvas(400, 64)));

    // Nothing is read from the entry text outside the prompt modes.
    view.entry_text = nullptr;
    view.info_hidden = 0;
    view.mode = MODE_HELP;
    // The smallest canvas that holds the help box, and large enough for the info block and zoom
    // line drawn over it.
    Canvas large = gradient_canvas(464, 400);
    EXPECT_EQ(draw(large, view).status, ERR_NONE);
}

struct FailureCase {
    const char *what;
    uint32_t xres, yres;
    uint16_t depth;
    int32_t mode;
    uint32_t zoom;
    uint8_t info_hidden;
    const char *message;       // nullptr: success
    uint32_t drawn_info_lines; // info lines on the screen afterwards (0 or 3)
};

// The sizes sit on either side of the limits: 464 by 400 for the help box, 208 by 48 for this info
// block, whose format line has 26 characters, and 64 rows once the zoom line is added. Depth 0
// fails only when there is something to print, so a plain view with hidden info still succeeds.
const FailureCase FAILURE_CASES[] = {
    {"help, 463 wide", 463, 480, 32, MODE_HELP, 1, 0, TOO_LARGE_LINE, 0},
    {"help, 399 high", 640, 399, 32, MODE_HELP, 1, 0, TOO_LARGE_LINE, 0},
    {"help, 464 by 400", 464, 400, 32, MODE_HELP, 1, 1, nullptr, 0},
    {"info block, too narrow", 200, 64, 32, MODE_VIEW, 2, 0, TOO_LARGE_LINE, 0},
    {"info block, 47 high", 400, 47, 32, MODE_VIEW, 1, 0, TOO_LARGE_LINE, 0},
    {"zoom line, 63 high", 400, 63, 32, MODE_VIEW, 2, 0, TOO_LARGE_LINE, 3},
    {"zoom line, not shown", 400, 48, 32, MODE_VIEW, 1, 0, nullptr, 3},
    {"depth 0, help", 640, 480, 0, MODE_HELP, 2, 0, NO_PRINTCHAR_LINE, 0},
    {"depth 0, width prompt", 640, 480, 0, MODE_WIDTH, 2, 0, NO_PRINTCHAR_LINE, 0},
    {"depth 0, offset prompt", 640, 480, 0, MODE_OFFSET, 2, 1, NO_PRINTCHAR_LINE, 0},
    {"depth 0, info block", 640, 480, 0, MODE_VIEW, 2, 0, NO_PRINTCHAR_LINE, 0},
    {"depth 0, nothing to draw", 640, 480, 0, MODE_VIEW, 2, 1, nullptr, 0},
    {"depth 24, info block", 640, 480, 24, MODE_VIEW, 1, 0, NO_PRINTCHAR_LINE, 0},
};

// Each failure prints its one line and stops: no later element is drawn.
TEST(DrawOverlay, StopsAtTheFirstElementThatFails) {
    for (const FailureCase &c : FAILURE_CASES) {
        Canvas canvas = gradient_canvas(c.xres, c.yres);
        View view;
        view.mode = c.mode;
        view.zoom = c.zoom;
        view.info_hidden = c.info_hidden;
        Printed printed = draw(canvas, view, c.depth);
        EXPECT_EQ(printed.status, c.message != nullptr ? ERR_REPORTED : ERR_NONE) << c.what;
        EXPECT_EQ(printed.out, c.message != nullptr ? c.message : "") << c.what;
        // The expected picture below holds no help box, so a successful help case can't be
        // compared with it.
        if (c.mode == MODE_HELP && c.message == nullptr) {
            continue; // the help box is checked on its own
        }
        Canvas expected = gradient_canvas(c.xres, c.yres);
        // When only the zoom line fails, the info block drawn before it stays on the screen. In
        // the cases with 0 the picture must be exactly the untouched gradient.
        if (c.drawn_info_lines == 3) {
            paint_info_block(expected, "Format: 16 Bit (XRGB 1555)", "Offset: 0", "Width: 256");
        }
        EXPECT_TRUE(same_pixels(canvas, expected)) << c.what;
    }
}

} // namespace
