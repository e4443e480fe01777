// Every fault the viewer meets, through the real binary on the stand-in, in one table:
// what the user sees (the message and the exit status, or the signal that ended it),
// the terminal's settings as they were before, the console repainted over the last frame
// wherever the device was opened, and nothing of the run left behind.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "e2e/expected_view.h"
#include "support/viewer_driver.h"

namespace {

// Resets cursor mode 25, then sets the Linux console's own cursor shape. The rows compare terminal
// output byte for byte, so where a message stands relative to HIDE and SHOW tells when it was
// printed: before HIDE means the cursor had not been touched yet, after SHOW means it was already
// back.
const std::string HIDE = "\x1b[?25l\x1b[?1c";
const std::string SHOW = "\x1b[?25h\x1b[?0c";
// The default content of data.bin. It is defined above CASES and the tests because objects in one
// source file are initialised in order.
const std::string DATA(1000, '\x41');
// At 4 bytes a pixel a row takes 1600 bytes; the rows on line length count from that. A setup may
// change the screen size, so the test takes the size from the options and not from here.
constexpr uint32_t XRES = 400;
constexpr uint32_t YRES = 300;
// Limits each wait by itself, so a test with several waits can take a multiple of this.
constexpr Timeout END_TIMEOUT{8000};

// What the test does once the viewer runs.
enum Action {
    WAIT_FOR_END, // nothing: the viewer ends by itself
    QUIT,         // once the terminal is raw, "q"
    HANG_UP,      // after the first frame, the terminal goes away
    TYPE,         // after the first frame, the bytes of `keys`
    SIGNAL,       // after the first frame, `signal` sent to the viewer
};

// Judged from the device log in expect_device_use: the number of opens separates the first two,
// and puts of the screen information mark the third.
enum DeviceUse {
    DEVICE_UNTOUCHED, // neither opened nor repainted
    DEVICE_RELEASED,  // opened and released, but not repainted
    DEVICE_REPAINTED, // the console repainted after the last frame
};

// Rows name only what differs from these defaults, and designated initialisers must follow the
// order of the fields. A row that gives no status has to give a signal, since the default 0
// matches no death by signal.
struct FaultCase {
    const char *name = ""; // the test's name
    void (*setup)(ViewerOptions &) = nullptr;
    Action action = WAIT_FOR_END;
    int status = -1; // the exit status; -1: the viewer dies by `signal`
    // Has two uses: the signal the test sends when the action is SIGNAL, and the one the viewer
    // must die by when status is -1.
    int signal = 0;
    const char *keys = "";
    std::string output = ""; // on the terminal (nothing shows where stdout is elsewhere)
    DeviceUse device = DEVICE_REPAINTED;
    // False checks nothing: it does not claim that the view stays away.
    bool shows_start_view = false; // the start-up view reaches the screen first
    // False skips the comparison; it does not demand that the settings differ.
    bool terminal_back = true;     // the settings end as they began
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it, a failing row would be printed as raw bytes.
void PrintTo(const FaultCase &c, std::ostream *out) {
    *out << c.name;
}

// One row is one test. The setups capture nothing, which is what lets them convert to plain
// function pointers; a lambda with a capture would not compile here.
const FaultCase CASES[] = {
    // ---- The command line and the file ----
    {.name = "NoArgument",
     .setup = [](ViewerOptions &o) { o.args.clear(); },
     .status = 1,
     .output = "pixgrub (0.1.0): Please specify a file\n",
     .device = DEVICE_UNTOUCHED},
    {.name = "MissingFile",
     .setup = [](ViewerOptions &o) { o.args = {"no such file"}; },
     .status = 2,
     .output = "pixgrub: no such file could not be opened\n",
     .device = DEVICE_UNTOUCHED},
    {.name = "Directory",
     .setup =
         [](ViewerOptions &o) {
             o.special_files = {{"dir", SPECIAL_DIRECTORY}};
             o.args = {"dir"};
         },
     .status = 3,
     .output = "pixgrub: dir could not be read from\n",
     .device = DEVICE_UNTOUCHED},
    {.name = "RootDirectory",
     .setup = [](ViewerOptions &o) { o.args = {"/"}; },
     .status = 3,
     .output = "pixgrub: / could not be read from\n",
     .device = DEVICE_UNTOUCHED},
    {.name = "FifoWithoutWriter",
     .setup =
         [](ViewerOptions &o) {
             // A blocking open of a FIFO for reading waits until a writer comes. The row therefore
             // also demands that the viewer ends instead of hanging, which would show as a
             // timeout.
             o.special_files = {{"fifo", SPECIAL_FIFO}};
             o.args = {"fifo"};
         },
     .status = 3,
     .output = "pixgrub: fifo could not be read from\n",
     .device = DEVICE_UNTOUCHED},
    {.name = "Socket",
     .setup =
         [](ViewerOptions &o) {
             // On Linux, opening a socket by its path fails, yet the row expects the status and
             // message for an unreadable file (3), not those for one that cannot be opened (2).
             o.special_files = {{"sock", SPECIAL_SOCKET}};
             o.args = {"sock"};
         },
     .status = 3,
     .output = "pixgrub: sock could not be read from\n",
     .device = DEVICE_UNTOUCHED},
    {.name = "CharacterDeviceIsViewed",
     .setup = [](ViewerOptions &o) { o.args = {"/dev/null"}; },
     .action = QUIT,
     .status = 0,
     .output = HIDE + SHOW},
    {.name = "UnreadableFile",
     .setup =
         [](ViewerOptions &o) {
             // Aims the input fault at the file given in args. An injected failure works for every
             // user, while removing the read permission would not stop root.
             o.screen.input = "data.bin";
             o.screen.input_faults = "fopen";
         },
     .status = 2,
     .output = "pixgrub: data.bin could not be opened\n",
     .device = DEVICE_UNTOUCHED},
    // ---- The device ----
    {.name = "DeviceCannotBeOpened",
     .setup = [](ViewerOptions &o) { o.screen.faults = "open"; },
     .status = 7,
     .output = "pixgrub: /dev/fb0 couldn't be opened\n",
     .device = DEVICE_UNTOUCHED},
    {.name = "ScreenInformationUnreadable",
     .setup = [](ViewerOptions &o) { o.screen.faults = "vscreeninfo"; },
     .status = 7,
     .output = "pixgrub: ioctl failed on /dev/fb0\n",
     .device = DEVICE_RELEASED},
    {.name = "StreamCannotBeOpened",
     .setup = [](ViewerOptions &o) { o.screen.faults = "fopen"; },
     .status = 7,
     .output = "pixgrub: /dev/fb0 could not be opened\n",
     .device = DEVICE_RELEASED},
    {.name = "BackBufferTooLarge",
     .setup =
         [](ViewerOptions &o) {
             // 200000 * 200000 is 40,000,000,000 pixels, or 160 GB at 4 bytes each. The pixel
             // count does not fit 32 bits either: it would wrap to 1,345,294,336. The expected
             // output has no HIDE, so the run must end before the cursor is touched.
             o.screen.xres = 200000;
             o.screen.yres = 200000;
         },
     .status = 6,
     .output = "pixgrub: Memory could not be allocated\n",
     .device = DEVICE_RELEASED},
    {.name = "FrameCannotBePositioned",
     .setup = [](ViewerOptions &o) { o.screen.faults = "seek:2"; },
     .status = 7,
     .output = HIDE + "pixgrub: Could not move to the top of /dev/fb0\n" + SHOW,
     .shows_start_view = true},
    {.name = "FrameWrittenShort",
     .setup = [](ViewerOptions &o) { o.screen.faults = "write:3"; },
     .status = 7,
     .output = HIDE + "pixgrub: Could not write to /dev/fb0\n" + SHOW,
     .shows_start_view = true},
    {.name = "PaddedFrameWrittenShort",
     .setup =
         [](ViewerOptions &o) {
             // 1664 bytes a line: 1600 of pixels and 64 of padding.
             o.screen.line_length = XRES * 4 + 64;
             // The start view must appear before this ends the run, although no key is sent; the
             // row relies on a further write coming by itself.
             o.screen.faults = "write:2";
         },
     .status = 7,
     .output = HIDE + "pixgrub: Could not write to /dev/fb0\n" + SHOW,
     .shows_start_view = true},
    {.name = "LineLengthZero",
     .setup = [](ViewerOptions &o) { o.screen.reported_line_length = 0; },
     .action = QUIT,
     .status = 0,
     .output = HIDE + SHOW,
     .shows_start_view = true},
    {.name = "LineLengthShorterThanARow",
     .setup = [](ViewerOptions &o) { o.screen.reported_line_length = XRES * 4 - 4; },
     .action = QUIT,
     .status = 0,
     .output = HIDE + SHOW,
     .shows_start_view = true},
    {.name = "PaddedAndPannedDevice",
     .setup =
         [](ViewerOptions &o) {
             // 1856 bytes a line. With the offsets below, the first visible pixel lies at 40 *
             // 1856 + 16 * 4 = 74304 bytes. The padding has room for 64 pixels, so a row shifted
             // by 16 still fits its line.
             o.screen.line_length = XRES * 4 + 256;
             o.screen.xoffset = 16;
             o.screen.yoffset = 40;
         },
     .action = QUIT,
     .status = 0,
     .output = HIDE + SHOW,
     .shows_start_view = true},
    {.name = "RedAndBlueExchanged",
     .setup = [](ViewerOptions &o) { o.screen.layout = "bgr8888"; },
     .status = 8,
     .output = HIDE + SHOW + "pixgrub: No convertpixel()-function could be found\n"},
    {.name = "SixteenBitDevice",
     .setup = [](ViewerOptions &o) { o.screen.layout = "rgb565"; },
     .status = 8,
     .output = HIDE + SHOW + "pixgrub: No convertpixel()-function could be found\n"},
    {.name = "UnacceptedDeviceEmptyFile",
     .setup =
         [](ViewerOptions &o) {
             // The same layout with a non-empty file ends with status 8. With no bytes to show,
             // the run gets as far as the text and ends with 7, its message printed before SHOW.
             o.screen.layout = "bgr8888";
             o.files = {{"data.bin", ""}};
         },
     .status = 7,
     .output = HIDE + "pixgrub: No printchar() function was found\n" + SHOW},
    {.name = "ScreenTooNarrowForTheInfoBlock",
     .setup = [](ViewerOptions &o) { o.screen.xres = 200; },
     .status = 7,
     .output = HIDE + "pixgrub: Text was too large to print\n" + SHOW},
    {.name = "StreamCannotBeClosed",
     .setup = [](ViewerOptions &o) { o.screen.faults = "fclose"; },
     .action = QUIT,
     .status = 0,
     .output = HIDE + "pixgrub: /dev/fb0 could not be closed\n" + SHOW,
     .device = DEVICE_RELEASED,
     .shows_start_view = true},
    {.name = "RepaintCannotOpenTheDevice",
     .setup = [](ViewerOptions &o) { o.screen.faults = "repaint_open"; },
     .action = QUIT,
     .status = 0,
     .output = HIDE + SHOW,
     .device = DEVICE_RELEASED,
     .shows_start_view = true},
    {.name = "KeyReaderCannotStart",
     .setup = [](ViewerOptions &o) { o.screen.faults = "thread"; },
     .status = 7,
     .output = HIDE + "pixgrub: Could not start the key reader\n" + SHOW},
    // ---- The terminal ----
    {.name = "StdinNotATerminal",
     .setup = [](ViewerOptions &o) { o.stdin_mode = STDIN_NULL; },
     .status = 7,
     .output = "pixgrub: tcgetattr() failed\n"},
    {.name = "RawModeRefused",
     .setup = [](ViewerOptions &o) { o.screen.faults = "tcsetattr"; },
     .status = 7,
     .output = "pixgrub: tcsetattr() failed\n"},
    {.name = "RestoreRefused",
     .setup = [](ViewerOptions &o) { o.screen.faults = "tcsetattr:2"; },
     .action = QUIT,
     .status = 0,
     .output = HIDE + "pixgrub: tcsetattr() failed\n",
     .shows_start_view = true,
     .terminal_back = false},
    {.name = "StdoutFull",
     .setup = [](ViewerOptions &o) { o.stdout_mode = STDOUT_FULL; },
     .status = 7},
    {.name = "StdoutPipeWithoutReader",
     .setup = [](ViewerOptions &o) { o.stdout_mode = STDOUT_BROKEN_PIPE; },
     .status = 7},
    {.name = "StdoutClosed",
     .setup = [](ViewerOptions &o) { o.stdout_mode = STDOUT_CLOSED; },
     .status = 7},
    {.name = "InterruptRightAfterRawMode",
     .setup = [](ViewerOptions &o) { o.screen.raise = "after:1:" + std::to_string(SIGINT); },
     .signal = SIGINT,
     .output = HIDE + SHOW},
    {.name = "TerminateRightAfterRawMode",
     .setup = [](ViewerOptions &o) { o.screen.raise = "after:1:" + std::to_string(SIGTERM); },
     .signal = SIGTERM,
     .output = HIDE + SHOW},
    {.name = "InterruptRightBeforeRestore",
     .setup = [](ViewerOptions &o) { o.screen.raise = "before:2:" + std::to_string(SIGINT); },
     .action = QUIT,
     .signal = SIGINT,
     .output = HIDE + SHOW,
     .shows_start_view = true},
    {.name = "HangUpSignalRightBeforeRestore",
     .setup = [](ViewerOptions &o) { o.screen.raise = "before:2:" + std::to_string(SIGHUP); },
     .action = QUIT,
     .signal = SIGHUP,
     .output = HIDE + SHOW,
     .shows_start_view = true},
    // Without job control the stop does not happen; the program goes on raw.
    {.name = "StopRightAfterRawMode",
     .setup = [](ViewerOptions &o) { o.screen.raise = "after:1:" + std::to_string(SIGTSTP); },
     .action = QUIT,
     .status = 0,
     .output = HIDE + SHOW + HIDE + SHOW,
     .shows_start_view = true},
    {.name = "EmptyReadIsNoEndOfInput",
     .setup = [](ViewerOptions &o) { o.screen.empty_reads = 3; },
     .action = QUIT,
     .status = 0,
     .output = HIDE + SHOW,
     .shows_start_view = true},
    {.name = "CtrlC",
     .action = TYPE,
     .signal = SIGINT,
     .keys = "\x03",
     .output = HIDE + SHOW,
     .shows_start_view = true},
    {.name = "CtrlBackslash",
     .action = TYPE,
     .signal = SIGQUIT,
     .keys = "\x1c",
     .output = HIDE + SHOW,
     .shows_start_view = true},
    {.name = "Kill",
     .action = SIGNAL,
     .signal = SIGTERM,
     .output = HIDE + SHOW,
     .shows_start_view = true},
    {.name = "HangUpSignal",
     .action = SIGNAL,
     .signal = SIGHUP,
     .output = HIDE + SHOW,
     .shows_start_view = true},
    {.name = "HangUp",
     .action = HANG_UP,
     .signal = SIGHUP,
     .shows_start_view = true,
     .terminal_back = false},
    {.name = "HangUpWithTheSignalIgnored",
     .setup =
         [](ViewerOptions &o) {
             // The shell sets SIGHUP to ignored, which survives exec. Since exec also keeps the
             // process id, the exit status seen is the viewer's own. The argument after the script
             // becomes $0, the binary to run.
             o.program = "/bin/sh";
             o.args = {"-c", "trap '' HUP; exec \"$0\" data.bin", pixgrub_binary()};
         },
     .action = HANG_UP,
     .status = 7,
     .shows_start_view = true,
     .terminal_back = false},
};

// Keeps one name per entry in log order, so an index into the result is also an index into the
// log; expect_repainted depends on that.
std::vector<std::string> ops(const std::vector<LogEntry> &log) {
    std::vector<std::string> names;
    for (const LogEntry &entry : log)
        names.push_back(entry.op);
    return names;
}

// A way of writing frames that is not listed here would escape the order check in expect_repainted
// without any failure.
bool is_frame_write(const std::string &op) {
    return op == "pwrite" || op == "pwritev" || op == "fwrite";
}

// The last two puts of the screen information are a repaint (one bit flipped, then the
// information as read), and no frame was written after them.
void expect_repainted(const std::vector<LogEntry> &log) {
    const auto names = ops(log);
    std::vector<size_t> puts;
    // Stays 0 when no frame was written, as when the run ends before drawing. The last check then
    // still holds as long as some entry, such as the open, comes before the puts.
    size_t last_write = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "put_vscreeninfo")
            puts.push_back(i);
        if (is_frame_write(names[i]))
            last_write = i;
    }
    // Guards the size() - 2 below, which would wrap with fewer than two puts. More than two are
    // allowed, since a run that is stopped and continued repaints more than once.
    ASSERT_GE(puts.size(), 2u);
    const LogEntry &flip = log[puts[puts.size() - 2]];
    const LogEntry &back = log[puts.back()];
    // Linux skips a put that changes nothing, so the first must differ from the current settings
    // and the second must bring them back.
    EXPECT_EQ(log_number(flip, "same_but_msb_right"), 1);
    EXPECT_EQ(log_number(back, "same_as_read"), 1);
    EXPECT_LT(last_write, puts[puts.size() - 2]);
}

void expect_device_use(const FaultCase &c, const std::vector<LogEntry> &log) {
    const size_t opened = log_count(log, "open") + log_count(log, "fopen");
    switch (c.device) {
    case DEVICE_UNTOUCHED:
        EXPECT_EQ(log_count(log, "put_vscreeninfo"), 0u);
        // An upper bound and not zero, because DeviceCannotBeOpened shares this value with the
        // rows that end before reaching the device.
        EXPECT_LE(opened, 1u) << "only a probe that failed";
        break;
    case DEVICE_RELEASED:
        EXPECT_GE(opened, 1u);
        EXPECT_EQ(log_count(log, "put_vscreeninfo"), 0u);
        break;
    case DEVICE_REPAINTED:
        expect_repainted(log);
        break;
    }
}

ViewerOptions options_for(const FaultCase &c) {
    ViewerOptions options;
    options.args = {"data.bin"};
    options.files = {{"data.bin", DATA}};
    options.screen.xres = XRES;
    options.screen.yres = YRES;
    // Runs last, so a row can override any default above. Rows such as CtrlC have no setup and
    // keep them all.
    if (c.setup != nullptr)
        c.setup(options);
    return options;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

// Waits for the start view if the row promises one, acts, waits for the end, and only then
// compares output, settings and log, which are complete by that time.
TEST_P(FaultMatrix, EndsAsTheUserExpects) {
    const FaultCase &c = GetParam();
    const ViewerOptions options = options_for(c);
    auto viewer = viewer_start(options);
    ASSERT_TRUE(viewer);
    if (c.shows_start_view) {
        const std::string file = options.files.empty() ? "" : options.files[0].second;
        // Built from the options after setup, so a row that changes the content or the screen size
        // is compared with its own frame.
        const std::vector<uint32_t> frame =
            expected_frame(expected_start(file, options.screen.xres, options.screen.yres));
        // Comes before the action, since a quit could otherwise overtake the first frame. A miss
        // does not stop the test, so the end is still checked.
        EXPECT_TRUE(viewer_wait_frame(
            *viewer, [&](const Frame &f) { return f.pixels == frame; }, END_TIMEOUT));
    }
    if (c.action == QUIT) {
        // Before raw mode the terminal holds input back until a newline, and a lone "q" would not
        // reach the viewer.
        ASSERT_TRUE(viewer_wait_raw(*viewer, END_TIMEOUT));
        ASSERT_TRUE(viewer_send(*viewer, "q"));
    } else if (c.action != WAIT_FOR_END) {
        ASSERT_TRUE(viewer_wait_frames(*viewer, 1, END_TIMEOUT));
        if (c.action == HANG_UP)
            viewer_hang_up(*viewer);
        else if (c.action == TYPE)
            ASSERT_TRUE(viewer_send(*viewer, c.keys));
        else
            viewer_signal(*viewer, c.signal);
    }
    const ViewerEnd end = viewer_wait_end(*viewer, END_TIMEOUT);
    // Stops here on a timeout, as there is no status or signal to compare yet.
    ASSERT_FALSE(end.timed_out) << "the viewer did not end by itself";
    if (c.status >= 0) {
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.exit_status, c.status);
    } else {
        // Exiting with a number that stands for the signal is not enough: the process must really
        // die by it, which is what a parent shell looks at.
        EXPECT_FALSE(end.exited);
        EXPECT_EQ(end.signal, c.signal);
    }
    // After a hang-up the terminal is gone, so what was printed is not compared.
    if (c.action != HANG_UP) {
        EXPECT_EQ(viewer_output(*viewer), c.output);
    }
    if (c.terminal_back) {
        EXPECT_TRUE(same_termios(viewer->termios_before, end.termios_after));
    }
    expect_device_use(c, viewer_log(*viewer));
    EXPECT_EQ(viewer_session_processes(*viewer), std::vector<pid_t>{});
    // Messages are expected on the terminal through stdout; anything on stderr fails the row.
    EXPECT_EQ(viewer_stderr(*viewer), "");
}

// The row's name becomes the last part of the test name, as in
// Faults/FaultMatrix.EndsAsTheUserExpects/CtrlC. GoogleTest requires these names to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FaultCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
