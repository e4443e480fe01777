// The viewer driver on the real pixgrub binary: the few runs that show it can start the
// program, see its frames and its device calls, and read its ending.
#include <csignal>
#include <gtest/gtest.h>
#include <string>

#include "support/viewer_driver.h"

namespace {

// A run with one file, written to the work directory and named as the program's only argument, on
// a 320 by 200 screen.
ViewerOptions viewing(const std::string &content) {
    ViewerOptions options;
    options.args = {"data.bin"};
    options.files = {{"data.bin", content}};
    options.screen.xres = 320;
    options.screen.yres = 200;
    return options;
}

// A frame of zeros counts as not yet drawn, so files under this test need bytes that are not zero.
bool has_pixels(const Frame &frame) {
    for (uint32_t pixel : frame.pixels)
        if (pixel != 0)
            return true;
    return false;
}

TEST(PixgrubSmoke, WithoutAFileItAsksForOne) {
    const ViewerRun run = run_viewer(ViewerOptions{});
    EXPECT_TRUE(run.end.exited);
    EXPECT_EQ(run.end.exit_status, 1);
    EXPECT_EQ(run.output, "pixgrub (0.1.0): Please specify a file\n");
    EXPECT_EQ(run.stderr_text, "");
    EXPECT_TRUE(run.log.empty()) << "the device is not touched";
}

// Each row makes one step of loading fail and expects that step's exit status and message. The
// checks on the log show that loading comes before the device is opened.
TEST(PixgrubSmoke, InputFaultsReachTheLoad) {
    struct Case {
        std::string faults;
        unsigned long long size;
        int status;
        std::string output;
    };
    // A size of 0 leaves the default in place. 0x20000000 is 536870912 bytes, exactly 512 MB, so a
    // file of that size is already refused.
    const Case cases[] = {
        {"fopen", 0, 2, "pixgrub: data.bin could not be opened\n"},
        {"seek_end", 0, 3, "pixgrub: data.bin could not be read from\n"},
        {"tell", 0, 4, "pixgrub: data.bin is too large (>512 MB)\n"},
        {"", 0x20000000, 4, "pixgrub: data.bin is too large (>512 MB)\n"},
        {"read", 0, 3, "pixgrub: data.bin could not be read from\n"},
        {"fclose", 0, 5, "pixgrub: data.bin could not be closed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        ViewerOptions options = viewing(std::string(100, 'a'));
        options.screen.input = "data.bin";
        options.screen.input_faults = c.faults;
        if (c.size != 0)
            options.screen.input_size = c.size;
        const ViewerRun run = run_viewer(options);
        EXPECT_EQ(run.end.exit_status, c.status);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(log_count(run.log, "open"), 0u) << "the device is not opened";
    }
}

TEST(PixgrubSmoke, ShowsTheFileAndQuitsWithTheConsoleRestored) {
    auto viewer = viewer_start(viewing(std::string(64 * 1024, '\x5a')));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer_wait_frame(*viewer, has_pixels)) << viewer_output(*viewer);
    // Until the terminal is raw it would hold the q back, waiting for the end of a line.
    ASSERT_TRUE(viewer_wait_raw(*viewer));
    ASSERT_TRUE(viewer_send(*viewer, "q"));
    const ViewerEnd end = viewer_wait_end(*viewer);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_TRUE(same_termios(viewer->termios_before, end.termios_after));
    // The whole output is the cursor being hidden at the start and shown again at the end, so a
    // stray message fails the test too.
    EXPECT_EQ(viewer_output(*viewer), "\x1b[?25l\x1b[?1c\x1b[?25h\x1b[?0c");
    const std::vector<LogEntry> log = viewer_log(*viewer);
    EXPECT_GE(log_count(log, "frame"), 1u);
    const std::vector<LogEntry> puts = log_select(log, "put_vscreeninfo");
    // One call sets the mode and one puts it back; same_as_read on the second shows that the
    // values first read were restored.
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(log_number(puts[1], "same_as_read"), 1);
    EXPECT_EQ(viewer_stderr(*viewer), "");
}

TEST(PixgrubSmoke, DeviceFaultsAndSignalsEndTheRun) {
    ViewerOptions options = viewing(std::string(1024, '\x11'));
    // The third frame's write fails, so two frames are logged as finished. No key is sent: the
    // failure alone ends the run.
    options.screen.faults = "write:3";
    const ViewerRun failed = run_viewer(options);
    EXPECT_EQ(failed.end.exit_status, 7);
    EXPECT_NE(failed.output.find("pixgrub: Could not write to /dev/fb0\n"), std::string::npos);
    EXPECT_EQ(log_count(failed.log, "frame"), 2u);

    auto viewer = viewer_start(viewing(std::string(1024, '\x11')));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer_wait_frames(*viewer, 1));
    ASSERT_TRUE(viewer_wait_raw(*viewer));
    // This byte is Ctrl-C. The program must die by SIGINT, not exit with a status, and still put
    // the terminal settings back first.
    ASSERT_TRUE(viewer_send(*viewer, "\x03"));
    const ViewerEnd end = viewer_wait_end(*viewer);
    EXPECT_EQ(end.signal, SIGINT);
    EXPECT_TRUE(same_termios(viewer->termios_before, end.termios_after));
}

} // namespace
