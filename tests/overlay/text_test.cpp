// Glyph cells and text placement, checked pixel by pixel against painted expectations.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "overlay/text.h"
#include "text_oracle.h"

namespace {

using namespace std::string_literals;

// Draws text with the canvas size as the screen size and passes the status back unchanged. Margins
// default to 0 and depth to 32, so a test names only the arguments it varies. The length is
// narrowed to 16 bits, so a text of 65536 codes or more would arrive shortened.
Status print(Canvas &canvas, const std::string &text, uint32_t layout, uint32_t x_margin = 0,
             uint32_t y_margin = 0, uint16_t depth = 32) {
    return print_text(canvas.data(), text.data(), static_cast<uint16_t>(text.size()), canvas.xres,
                      canvas.yres, depth, x_margin, y_margin, layout);
}

// Runs print with standard output caught, so a test can check the status and the printed line of
// the same call.
Printed print_captured(Canvas &canvas, const std::string &text, uint32_t layout,
                       uint32_t x_margin = 0, uint32_t y_margin = 0, uint16_t depth = 32) {
    return capture_stdout([&] { return print(canvas, text, layout, x_margin, y_margin, depth); });
}

// ---- printchar --------------------------------------------------------------------------

const uint8_t A_ROWS[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                            0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};

// The 8x16 cell stands at (2, 1) on an 11x18 canvas, which leaves two columns on its left, one on
// its right and one row above and below to show a stray write. Each background channel drops to an
// eighth: 0xAA, 0xBB and 0xCC become 0x15, 0x17 and 0x19.
TEST(Printchar, WhiteGlyphOverDimmedBackgroundInsideItsCellOnly) {
    Canvas canvas = filled_canvas(11, 18, 0xFFAABBCC);
    printchar(&canvas.at(2, 1), canvas.xres, 'A');
    for (uint32_t y = 0; y < canvas.yres; ++y) {
        for (uint32_t x = 0; x < canvas.xres; ++x) {
            bool inside = x >= 2 && x < 10 && y >= 1 && y < 17;
            // Bit 7 of a row is its leftmost pixel. At (5, 3) the row is A_ROWS[2] = 0x10 and the
            // shift is 7 - 3 = 4, so the pixel is ink. Testing inside first matters: at y = 0 the
            // index y - 1 would wrap far past the array.
            bool ink = inside && (A_ROWS[y - 1] >> (7 - (x - 2)) & 1) != 0;
            uint32_t expected = !inside ? 0xFFAABBCC : ink ? 0x00FFFFFF : 0x00151719;
            ASSERT_EQ(canvas.at(x, y), expected) << "at (" << x << ", " << y << ")";
        }
    }
}

// Drawing reads back what is already in the buffer, so the order and number of calls show in the
// result. At (0, 0), a clear bit of 'A', 0xAA goes to 0x15 and then to 0x02; the final space takes
// it to 0. At (3, 2) that same space dims the white ink from 0xFF to 0x1F.
TEST(Printchar, SecondCellSeesTheFirstOnesResult) {
    Canvas canvas = filled_canvas(8, 16, 0xFFAABBCC);
    printchar(canvas.data(), 8, 'A');
    printchar(canvas.data(), 8, 'A');
    EXPECT_EQ(canvas.at(3, 2), 0x00FFFFFFu); // ink of both stays white
    EXPECT_EQ(canvas.at(0, 0), 0x00020203u); // dimmed twice
    printchar(canvas.data(), 8, ' ');
    EXPECT_EQ(canvas.at(3, 2), 0x001F1F1Fu); // white under a clear bit
    EXPECT_EQ(canvas.at(0, 0), 0x00000000u);
}

// The channels must be divided separately. Shifting the whole word right by 3 would turn
// 0x00010203 into 0x00002040, bits of one channel leaking into the next, where 0 is expected. A
// space is used because its clear bits leave only the dimmed background.
TEST(Printchar, DimmingDividesEachChannelByEightAndClearsTheTopByte) {
    const uint32_t cases[][2] = {
        {0xFFFFFFFF, 0x001F1F1F}, {0x07070707, 0x00000000}, {0x00080808, 0x00010101},
        {0x80FF0000, 0x001F0000}, {0x0000FF00, 0x00001F00}, {0x000000F8, 0x0000001F},
        {0x00010203, 0x00000000}, {0x12345678, 0x00060A0F},
    };
    for (const auto &c : cases) {
        Canvas canvas = filled_canvas(8, 16, c[0]);
        printchar(canvas.data(), 8, ' ');
        EXPECT_EQ(canvas.at(5, 9), c[1]) << std::hex << c[0];
    }
}

// ---- failures ---------------------------------------------------------------------------

TEST(PrintText, OnlyDepth32HasAPrintcharAndThatIsTestedFirst) {
    for (uint16_t depth : {0, 8, 16, 24, 31, 33, 64}) {
        // The empty text would fit the 16x16 screen, while 100 letters need 800 columns and would
        // not. Both must give the line about the missing printchar, which proves that the depth is
        // tested before the size.
        for (const std::string &text : {std::string(), std::string(100, 'A')}) {
            Canvas canvas = gradient_canvas(16, 16);
            Canvas before = canvas;
            Printed printed = print_captured(canvas, text, TEXT_LEFT, 0, 0, depth);
            EXPECT_EQ(printed.status, ERR_REPORTED) << depth;
            EXPECT_EQ(printed.out, NO_PRINTCHAR_LINE);
            EXPECT_TRUE(same_pixels(canvas, before));
        }
    }
}

// One text with its margins on a screen of xres by yres. It fits when 8 pixels per character of
// the widest line plus x_margin is at most xres, and 16 rows per line plus y_margin is at most
// yres. Lines are newlines plus one, so an empty text still needs 16 rows and "AB\n" needs 32.
struct FitCase {
    const char *what;
    std::string text;
    uint32_t xres, yres, x_margin, y_margin, layout;
    bool fits;
};

// Most limits come in pairs, the exact size and one pixel less. The wrap cases need a sum that
// cannot overflow: 0xFFFFFFF8 + 16 is 8 in 32 bits, which would pass for a 16-pixel screen. One
// literal is split before its B because B is a hex digit and would otherwise join the \x01 escape.
const FitCase FIT_CASES[] = {
    {"exact width", "AB", 16, 16, 0, 0, TEXT_LEFT, true},
    {"one pixel short", "AB", 15, 16, 0, 0, TEXT_LEFT, false},
    {"margin counts", "AB", 20, 16, 4, 0, TEXT_LEFT, true},
    {"margin one short", "AB", 19, 16, 4, 0, TEXT_LEFT, false},
    {"widest line counts", "A\nABC\nAB", 24, 48, 0, 0, TEXT_LEFT, true},
    {"widest line short", "A\nABC\nAB", 23, 48, 0, 0, TEXT_LEFT, false},
    {"height exact", "A\nB", 8, 32, 0, 0, TEXT_LEFT, true},
    {"height short", "A\nB", 8, 31, 0, 0, TEXT_LEFT, false},
    {"y margin counts", "A", 8, 20, 0, 4, TEXT_TOP, true},
    {"y margin short", "A", 8, 19, 0, 4, TEXT_TOP, false},
    {"empty is one line", "", 1, 16, 0, 0, TEXT_LEFT, true},
    {"empty needs 16 rows", "", 1, 16, 0, 1, TEXT_LEFT, false},
    {"empty x margin at width", "", 5, 16, 5, 0, TEXT_LEFT, true},
    {"empty x margin past width", "", 5, 16, 6, 0, TEXT_LEFT, false},
    {"lone newline", "\n", 1, 32, 0, 0, TEXT_LEFT, true},
    {"lone newline short", "\n", 1, 31, 0, 0, TEXT_LEFT, false},
    {"trailing newline", "AB\n", 16, 31, 0, 0, TEXT_LEFT, false},
    {"skipped codes take no room",
     "A\t\r\x7f\x80\xff\x01"
     "B",
     16, 16, 0, 0, TEXT_LEFT, true},
    {"margin counts where centred", "AB", 23, 16, 8, 0, TEXT_HCENTER, false},
    {"margin counts at value 3", "AB", 23, 16, 8, 0, 3, false},
    {"y margin counts at value 12", "A", 8, 31, 0, 16, 12, false},
    {"x margin that would wrap", "AB", 16, 16, 0xFFFFFFF8, 0, TEXT_LEFT, false},
    {"y margin that would wrap", "A", 8, 16, 0, 0xFFFFFFF0, TEXT_TOP, false},
    {"order 2 still tested", "AB", 15, 16, 0, 0, 0x20, false},
};

TEST(PrintText, FitTestBoundsTheMeasuredTextAndItsMargins) {
    for (const FitCase &c : FIT_CASES) {
        Canvas canvas = gradient_canvas(c.xres, c.yres);
        Printed printed = print_captured(canvas, c.text, c.layout, c.x_margin, c.y_margin);
        EXPECT_EQ(printed.status, c.fits ? ERR_NONE : ERR_REPORTED) << c.what;
        EXPECT_EQ(printed.out, c.fits ? "" : TOO_LARGE_LINE) << c.what;
        // A refused text must leave the picture untouched, with no part of it drawn. For accepted
        // texts only status and output are checked here; the placement tests compare their pixels.
        if (!c.fits) {
            EXPECT_TRUE(same_pixels(canvas, gradient_canvas(c.xres, c.yres))) << c.what;
        }
    }
}

// ---- placement --------------------------------------------------------------------------

struct Cell {
    // Top left pixel of the leftmost cell drawn for this line, also when the layout runs backward.
    uint32_t x, y;
    const char *line;
};

// A call that must succeed, with the lines it should leave on the screen. An empty list means that
// the picture stays as it was.
struct PlacementCase {
    const char *what;
    std::string text;
    uint32_t xres, yres, x_margin, y_margin, layout;
    std::vector<Cell> lines; // where each line should stand
};

// Centring uses the size of the whole block: four characters are 32 pixels, so on 41 columns both
// lines start at (41 - 32) / 2 = 4. From the bottom, the first line drawn stands lowest: 48 - 2 -
// 16 = 30, the next at 14. Backward order starts with the last line, and each line ends at the
// right margin: "AB" begins at 32 - 5 - 16 = 11. The s suffix keeps the embedded zero byte in the
// text's length.
const PlacementCase PLACEMENT_CASES[] = {
    {"centred columns", "ABCDEFGHIJ", 1025, 16, 0, 0, TEXT_HCENTER, {{472, 0, "ABCDEFGHIJ"}}},
    {"centred by widest line",
     "AB\nABCD",
     41,
     32,
     0,
     0,
     TEXT_HCENTER,
     {{4, 0, "AB"}, {4, 16, "ABCD"}}},
    {"centred rows", "AB\nCD", 16, 600, 0, 0, TEXT_VCENTER, {{0, 284, "AB"}, {0, 300, "CD"}}},
    {"one line centred", "AB", 16, 600, 0, 0, TEXT_VCENTER, {{0, 292, "AB"}}},
    {"trailing newline shifts up", "AB\n", 16, 600, 0, 0, TEXT_VCENTER, {{0, 284, "AB"}}},
    {"layout 18", "12\n345", 40, 32, 0, 0, 18, {{16, 0, "345"}, {24, 16, "12"}}},
    {"left top margins", "AB\nC", 32, 48, 5, 3, TEXT_LEFT, {{5, 3, "AB"}, {5, 19, "C"}}},
    {"forward from the bottom",
     "AB\nC",
     32,
     48,
     0,
     2,
     TEXT_LEFT + TEXT_BOTTOM,
     {{0, 30, "AB"}, {0, 14, "C"}}},
    {"backward from the top",
     "AB\nC",
     32,
     48,
     5,
     3,
     TEXT_RIGHT + TEXT_BACKWARD,
     {{19, 3, "C"}, {11, 19, "AB"}}},
    {"backward from the bottom",
     "AB\nC",
     32,
     48,
     5,
     2,
     TEXT_RIGHT + TEXT_BOTTOM + TEXT_BACKWARD,
     {{19, 30, "C"}, {11, 14, "AB"}}},
    {"backward centred rows",
     "AB\nC",
     32,
     64,
     0,
     0,
     TEXT_RIGHT + TEXT_VCENTER + TEXT_BACKWARD,
     {{24, 16, "C"}, {16, 32, "AB"}}},
    {"values 3 and 12 ignore the margins",
     "AB\nC",
     32,
     48,
     7,
     9,
     3 + 12,
     {{0, 0, "AB"}, {0, 16, "C"}}},
    {"skipped codes take no room",
     "A\tB\r\x7f\x80\xff"
     "C\x00"s,
     32,
     16,
     0,
     0,
     TEXT_LEFT,
     {{0, 0, "ABC"}}},
    {"bits above the low 8 are ignored",
     "12\n345",
     40,
     32,
     0,
     0,
     0x7F00 + 18,
     {{16, 0, "345"}, {24, 16, "12"}}},
    {"lone newline draws nothing", "\n", 8, 32, 0, 0, TEXT_LEFT, {}},
    {"other orders draw nothing", "AB", 16, 16, 0, 0, 0x20, {}},
    {"order 15 draws nothing", "AB", 16, 16, 0, 0, 0xF0 + TEXT_BOTTOM, {}},
};

TEST(PrintText, PlacesEachLineByTheLayoutFields) {
    for (const PlacementCase &c : PLACEMENT_CASES) {
        Canvas canvas = gradient_canvas(c.xres, c.yres);
        Canvas expected = canvas;
        // The expected picture starts as a copy of the same background, so comparing whole
        // canvases also catches pixels drawn anywhere else.
        for (const Cell &line : c.lines) {
            paint_line(expected, line.x, line.y, line.line);
        }
        Printed printed = print_captured(canvas, c.text, c.layout, c.x_margin, c.y_margin);
        EXPECT_EQ(printed.status, ERR_NONE) << c.what;
        EXPECT_EQ(printed.out, "") << c.what;
        EXPECT_TRUE(same_pixels(canvas, expected)) << c.what;
    }
}

// Spaces are drawn, unlike the skipped control codes: 58 cells of 8 pixels cover all 464 columns,
// and every pixel must be dimmed exactly once.
TEST(PrintText, BlanksDarkenABandOfCells) {
    Canvas canvas = gradient_canvas(464, 16);
    ASSERT_EQ(print(canvas, std::string(58, ' '), TEXT_LEFT), ERR_NONE);
    Canvas background = gradient_canvas(464, 16);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 464; ++x) {
            ASSERT_EQ(canvas.at(x, y), dimmed(background.at(x, y))) << x << ", " << y;
        }
    }
}

// The second text is shifted by 4, so columns 4 to 15 are covered twice. The expected picture is
// painted in the same order, since the second pass works on the first one's result.
TEST(PrintText, OverlappingTextsDarkenTwice) {
    Canvas canvas = gradient_canvas(24, 16);
    Canvas expected = canvas;
    ASSERT_EQ(print(canvas, "AB", TEXT_LEFT), ERR_NONE);
    ASSERT_EQ(print(canvas, "AB", TEXT_LEFT, 4), ERR_NONE);
    paint_line(expected, 0, 0, "AB");
    paint_line(expected, 4, 0, "AB");
    EXPECT_TRUE(same_pixels(canvas, expected));
    // Checked apart from the painted picture: row 0 of 'A' has no ink, and (4, 0) lies in that
    // letter's cell both times.
    EXPECT_EQ(canvas.at(4, 0), dimmed(dimmed(gradient_canvas(24, 16).at(4, 0))));
}

// ---- pairings that can leave the screen -------------------------------------------------

// Cells that would cross the left or right edge are left out whole; the rest are drawn
// where the layout puts them.
const PlacementCase CLIPPED_CASES[] = {
    {"right forward", "ABC", 32, 32, 0, 0, TEXT_RIGHT, {{24, 0, "A"}}},
    {"right forward with margin",
     "ABC\nDE",
     32,
     32,
     8,
     0,
     TEXT_RIGHT,
     {{16, 0, "AB"}, {16, 16, "DE"}}},
    {"right forward from the bottom",
     "AB\nCD",
     32,
     32,
     0,
     0,
     TEXT_RIGHT + TEXT_BOTTOM,
     {{24, 16, "A"}, {24, 0, "C"}}},
    {"left backward", "ABC", 32, 16, 8, 0, TEXT_LEFT + TEXT_BACKWARD, {{0, 0, "BC"}}},
    {"centred backward", "ABCD", 32, 16, 0, 0, TEXT_HCENTER + TEXT_BACKWARD, {{0, 0, "D"}}},
    {"value 3 backward", "AB\nCD", 16, 32, 0, 0, 3 + TEXT_BACKWARD, {{0, 0, "D"}, {0, 16, "B"}}},
};

// These texts pass the size test, which measures only text and margins and not the direction of
// drawing. With "ABC" forward from the right edge of 32 columns, A stands at 24 and B would start
// at 32, so B and C are dropped. The status is still ERR_NONE.
TEST(PrintText, OffScreenCellsOfOddPairingsAreLeftOut) {
    for (const PlacementCase &c : CLIPPED_CASES) {
        Canvas canvas = gradient_canvas(c.xres, c.yres);
        Canvas expected = canvas;
        for (const Cell &line : c.lines) {
            paint_line(expected, line.x, line.y, line.line);
        }
        EXPECT_EQ(print(canvas, c.text, c.layout, c.x_margin, c.y_margin), ERR_NONE) << c.what;
        EXPECT_TRUE(same_pixels(canvas, expected)) << c.what;
    }
}

// Random texts, screens, margins and layouts on a buffer with guard zones around it: nothing
// outside the screen changes, and every changed pixel is white or the dimmed picture.
TEST(PrintText, NeverWritesOutsideTheScreen) {
    // Counted in pixels. A row of cells on the widest screen is 48 * 16 = 768 pixels, so a cell up
    // to five text rows off still lands in a guard zone.
    constexpr size_t GUARD = 4096;
    constexpr uint32_t SENTINEL = 0xDEADBEEF;
    // The fixed seed makes each round repeatable. Adding or moving a draw changes every later
    // round.
    std::mt19937 rng(12345);
    const char alphabet[] = "AB \n\t\x7f\x80";
    for (int round = 0; round < 3000; ++round) {
        uint32_t xres = rng() % 48 + 1;
        uint32_t yres = rng() % 64 + 1;
        std::string text(rng() % 24, 'A');
        for (char &code : text) {
            // The subtraction leaves out the literal's closing zero byte.
            code = alphabet[rng() % (sizeof alphabet - 1)];
        }
        // About one margin in four takes the full 32-bit range, so that sums of margin and text
        // size can wrap; the rest stay below 40, where many texts fit.
        uint32_t x_margin = rng() % 4 == 0 ? static_cast<uint32_t>(rng()) : rng() % 40;
        uint32_t y_margin = rng() % 4 == 0 ? static_cast<uint32_t>(rng()) : rng() % 40;
        // Six bits cover every value of both alignment fields and orders 0 to 3, including those
        // that draw nothing.
        uint32_t layout = rng() % 64;
        std::vector<uint32_t> memory(GUARD + static_cast<size_t>(xres) * yres + GUARD, SENTINEL);
        Canvas background = gradient_canvas(xres, yres);
        std::copy(background.pixels.begin(), background.pixels.end(), memory.begin() + GUARD);
        // The status is not looked at, because the checks below must hold for refused and drawn
        // texts alike. Capturing keeps refusals out of the test log.
        capture_stdout([&] {
            return print_text(memory.data() + GUARD, text.data(),
                              static_cast<uint16_t>(text.size()), xres, yres, 32, x_margin,
                              y_margin, layout);
        });
        for (size_t i = 0; i < GUARD; ++i) {
            ASSERT_EQ(memory[i], SENTINEL) << "before the screen, round " << round;
            ASSERT_EQ(memory[memory.size() - 1 - i], SENTINEL) << "after, round " << round;
        }
        for (size_t i = 0; i < background.pixels.size(); ++i) {
            uint32_t pixel = memory[GUARD + i];
            uint32_t original = background.pixels[i];
            // One dimming is the limit because the cells of a single text never overlap; a cell
            // drawn twice would be too dark here.
            bool allowed = pixel == original || pixel == 0x00FFFFFF || pixel == dimmed(original);
            ASSERT_TRUE(allowed) << "pixel " << i << ", round " << round;
        }
    }
}

} // namespace
