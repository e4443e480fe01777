// --screen writes, byte for byte in red, green and blue, the frame the viewer itself put on
// the stand-in framebuffer after the keys that lead to the same view.
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "e2e/expected_view.h"
#include "export/png_decode.h"
#include "support/viewer_driver.h"

namespace {

constexpr Timeout FRAME_TIMEOUT{8000};

// The fixed seed gives the same bytes on every run. Unsigned arithmetic wraps modulo 2^32, and the
// byte is taken from bits 23 to 30 because the low bits of such a generator repeat after short
// periods.
std::string pattern_file(size_t size) {
    std::string data(size, '\0');
    uint32_t x = 12345;
    for (char &c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    return data;
}

// The export options that give the view the keys led to.
std::string options_for(const ViewState &v, uint32_t xres, uint32_t yres) {
    // The format is passed as its number, which -f takes as well as a name.
    std::string options = "--screen " + std::to_string(xres) + "x" + std::to_string(yres) + " -f " +
                          std::to_string(v.format) + " -w " + std::to_string(v.width) + " -o " +
                          std::to_string(v.offset) + " -b " + std::to_string(v.bit) + " -z " +
                          std::to_string(v.zoom);
    if (v.hex_display != 0)
        options += " --hex";
    if (v.info_hidden != 0)
        options += " --no-info";
    // Of the modes only help has an option. The prompts have none, so the keys of a case must not
    // end inside one.
    if (v.mode == MODE_HELP)
        options += " --help-screen";
    return options;
}

// Each string in keys is the whole byte sequence of one key, so an arrow is one entry although it
// is three bytes.
struct ScreenCase {
    const char *what;
    uint32_t xres;
    uint32_t yres;
    std::vector<std::string> keys;
};

// In the last case the digits are typed into the width prompt and "\n" closes it, leaving a width
// of 700 on a screen of 500.
const ScreenCase screen_cases[] = {
    {"start-up", 640, 480, {}},
    {"hexadecimal", 640, 480, {"x"}},
    {"info hidden", 640, 480, {"v"}},
    {"help screen", 640, 480, {"?"}},
    {"1 bit from bit 5 at zoom 3",
     640,
     480,
     {"p", "p", "p", "p", "\x1b[C", "\x1b[C", "+", "+", "x"}},
    {"rows down, narrower, 8 bit", 800, 600, {"j", "j", "\x1b[6~", "H", "H", "H", "P"}},
    {"24 bit, wider than the screen, zoomed", 500, 300, {"p", "p", "w", "7", "0", "0", "\n", "+"}},
};

// Three parties must agree on each case: the model from expected_view.h, the running viewer and
// the exporter. The model gets the same keys as the viewer, and its final view supplies the
// exporter's options.
TEST(ExportScreen, IsTheFrameTheViewerShows) {
    const std::string data = pattern_file(300000);
    TempDir dir;
    const std::string input = dir.path + "/data.bin";
    const std::string output = dir.path + "/out.png";
    std::ofstream(input, std::ios::binary) << data;
    for (const ScreenCase &c : screen_cases) {
        ExpectedView expected = expected_start(data, c.xres, c.yres);
        for (const std::string &key : c.keys)
            expected_key(expected, key_code_of(key));

        ViewerOptions options;
        options.args = {"data.bin"};
        options.files = {{"data.bin", data}};
        options.screen.xres = c.xres;
        options.screen.yres = c.yres;
        auto viewer = viewer_start(options);
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(viewer_wait_raw(*viewer)) << c.what;
        ASSERT_TRUE(viewer_send_keys(*viewer, c.keys)) << c.what;
        const std::vector<uint32_t> wanted = expected_frame(expected);
        // Waiting for the model's final frame keeps the copy below from catching the viewer
        // halfway through the keys.
        ASSERT_TRUE(viewer_wait_frame(
            *viewer, [&](const Frame &f) { return f.pixels == wanted; }, FRAME_TIMEOUT))
            << c.what;
        // Taken before "q" is sent, while the view is still on the screen.
        const Frame shown = viewer_frame(*viewer);
        ASSERT_TRUE(viewer_send(*viewer, "q"));
        EXPECT_EQ(viewer_wait_end(*viewer).exit_status, 0) << c.what;

        // The paths are not quoted, so they must hold no spaces or characters special to the
        // shell.
        const std::string command = std::string(PIXGRUB_EXPORT) + " " +
                                    options_for(expected.view, c.xres, c.yres) + " " + input + " " +
                                    output;
        const int status = std::system(command.c_str());
        // Every case writes to the same output file, so after a failed export the picture decoded
        // next could be that of the case before.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        const DecodedPng image = decode_png_file(output);
        ASSERT_TRUE(image.ok) << c.what << ": " << image.error;
        EXPECT_EQ(image.width, c.xres);
        EXPECT_EQ(image.height, c.yres);
        EXPECT_TRUE(image.pixels == without_top_byte(shown.pixels)) << c.what << ": " << command;
    }
}

} // namespace
