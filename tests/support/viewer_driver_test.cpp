// The viewer driver, run on fb_probe: output, exit status, signals, terminal settings,
// input timing, frames and the simulated terminal, and that nothing ever hangs.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/probe_pixel.h"
#include "support/viewer_driver.h"

namespace {

// Every field but the program and its arguments keeps its default, so a test changes the screen,
// stdin or files on the returned options before starting.
ViewerOptions probe(std::vector<std::string> args) {
    ViewerOptions options;
    options.program = FB_PROBE;
    options.args = std::move(args);
    return options;
}

// Waiting for the ready text puts the program at a known point before a test sends keys or
// signals. A timeout is recorded as a failure but the viewer is still returned; nullptr means only
// that the run could not be set up, so callers assert on it before dereferencing.
std::unique_ptr<Viewer> start_probe(const ViewerOptions &options, const char *ready) {
    auto viewer = viewer_start(options);
    if (viewer && !viewer_wait_output(*viewer, ready))
        ADD_FAILURE() << "no \"" << ready << "\" in: " << viewer_output(*viewer);
    return viewer;
}

// ---- Output, exit status, stdin ----

TEST(ViewerDriver, CapturesOutputExitStatusAndStderrOfEachStdinMode) {
    struct Case {
        StdinMode mode;
        std::vector<std::string> args;
        std::string output;
    };
    // Expected outputs hold bare newlines because the driver's default settings do not turn them
    // into CR LF. The second row shows that a space inside an argument and an empty last argument
    // both survive: three arguments, the last printed as [].
    const Case cases[] = {
        {STDIN_TERMINAL, {"args"}, "0 arguments\nstdin tty 1\n"},
        {STDIN_TERMINAL, {"args", "a", "b c", ""}, "3 arguments\n[a]\n[b c]\n[]\nstdin tty 1\n"},
        {STDIN_PIPE, {"args"}, "0 arguments\nstdin tty 0\n"},
        {STDIN_NULL, {"args"}, "0 arguments\nstdin tty 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        ViewerOptions options = probe(c.args);
        // Only stdin varies here; stdout stays the pty, so the output is captured in each mode.
        options.stdin_mode = c.mode;
        const ViewerRun run = run_viewer(options);
        EXPECT_TRUE(run.end.exited);
        EXPECT_EQ(run.end.exit_status, 0);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.stderr_text, "to stderr\n");
    }
    const ViewerRun unknown = run_viewer(probe({"no such command"}));
    EXPECT_EQ(unknown.end.exit_status, 64);
}

TEST(ViewerDriver, DrainsALargeOutputSoTheProgramNeverBlocks) {
    // 1048576 bytes is far more than a pty buffers. Without the draining thread the program would
    // block in its write and the run would end at the timeout instead of with status 0.
    const ViewerRun run = run_viewer(probe({"flood", "1048576"}));
    EXPECT_EQ(run.end.exit_status, 0);
    EXPECT_FALSE(run.end.timed_out);
    EXPECT_EQ(run.output.size(), 1048576u);
}

TEST(ViewerDriver, FilesAreWrittenIntoTheWorkingDirectory) {
    ViewerOptions options = probe({"load", "data.bin"});
    options.files = {{"data.bin", std::string(1000, 'x')}};
    const ViewerRun run = run_viewer(options);
    EXPECT_EQ(run.output, "size 1000\n");
    EXPECT_EQ(run.end.exit_status, 0);
    // The second run gets a fresh directory with the same file written again. Naming that file as
    // the screen's input with a "read" fault makes reading it fail although it exists, so the
    // result changes from its size to status 3.
    options.screen.input = "data.bin";
    options.screen.input_faults = "read";
    const ViewerRun faulty = run_viewer(options);
    EXPECT_EQ(faulty.output, "read failed\n");
    EXPECT_EQ(faulty.end.exit_status, 3);
}

// ---- Keys and terminal settings ----

TEST(ViewerDriver, EachKeyArrivesInAReadOfItsOwnAndSettingsAreRestored) {
    auto viewer = start_probe(probe({"keys"}), "ready\n");
    ASSERT_TRUE(viewer);
    // Keys sent before the terminal is raw would be held back until a newline and echoed into the
    // output, which is compared exactly below.
    ASSERT_TRUE(viewer_wait_raw(*viewer));
    ASSERT_TRUE(viewer_send_keys(*viewer, {"a", "\x1b[A", "bc", "\x1b[5~", "q"}));
    const ViewerEnd end = viewer_wait_end(*viewer);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.exit_status, 0);
    // Five writes must show as five reads: the up arrow is the three bytes 1b 5b 41. Had "a" and
    // the arrow run together, the first line would be a read of 4.
    EXPECT_EQ(viewer_output(*viewer), "ready\nread 1: 61\nread 3: 1b 5b 41\nread 2: 62 63\n"
                                      "read 4: 1b 5b 35 7e\nread 1: 71\n");
    EXPECT_TRUE(same_termios(viewer->termios_before, end.termios_after));
    // Canonical mode at the start gives the comparison above its meaning: the program had to leave
    // it and come back.
    EXPECT_NE(viewer->termios_before.c_lflag & ICANON, 0u);
    EXPECT_EQ(viewer->termios_before.c_oflag & ONLCR, 0u) << "output bytes as written";
}

TEST(ViewerDriver, SettingsLeftRawAreSeenAfterTheEnd) {
    // Unlike "q", the key "x" ends the probe with status 3 and without restoring the terminal.
    const ViewerRun run = run_viewer(probe({"keys"}), {"x"});
    EXPECT_TRUE(run.keys_sent);
    EXPECT_EQ(run.end.exit_status, 3);
    EXPECT_NE(run.termios_before.c_lflag & (ICANON | ECHO), 0u);
    // Zero here needs both flags cleared, while the check before the run is met by either one
    // being set.
    EXPECT_EQ(run.end.termios_after.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_FALSE(same_termios(run.termios_before, run.end.termios_after));
}

TEST(ViewerDriver, GivenStartSettingsAreApplied) {
    ViewerOptions options = probe({"keys"});
    // This first run only supplies a valid set of pty settings to modify; its destructor kills it
    // when the test ends.
    auto viewer = viewer_start(options);
    ASSERT_TRUE(viewer);
    options.has_termios = true;
    options.start_termios = viewer->termios_before;
    // With ICRNL set the terminal would turn the carriage return into 0a; cleared, the program
    // reads 0d.
    options.start_termios.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    options.start_termios.c_cc[VINTR] = 0x07;
    const ViewerRun run = run_viewer(options, {"\r", "q"});
    EXPECT_EQ(run.output, "ready\nread 1: 0d\nread 1: 71\n");
    EXPECT_EQ(run.termios_before.c_cc[VINTR], 0x07);
}

// ---- Signals and endings ----

TEST(ViewerDriver, TheInterruptCharacterRaisesSigint) {
    auto viewer = start_probe(probe({"keys"}), "ready\n");
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer_wait_raw(*viewer));
    // The terminal consumes this byte and raises SIGINT, so the program does not read it. That
    // works in the probe's raw mode because it turns off line editing and echo but leaves signal
    // characters active.
    ASSERT_TRUE(viewer_send(*viewer, "\x03"));
    const ViewerEnd end = viewer_wait_end(*viewer);
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.signal, SIGINT);
    EXPECT_FALSE(end.timed_out);
}

TEST(ViewerDriver, SignalsHangUpAndTimeoutsEndTheRun) {
    auto signalled = start_probe(probe({"hang"}), "hanging\n");
    ASSERT_TRUE(signalled);
    viewer_signal(*signalled, SIGTERM);
    EXPECT_EQ(viewer_wait_end(*signalled).signal, SIGTERM);

    auto hung_up = start_probe(probe({"keys"}), "ready\n");
    ASSERT_TRUE(hung_up);
    // Closing the master makes the kernel send SIGHUP to the session leader, which is the program
    // itself.
    viewer_hang_up(*hung_up);
    const ViewerEnd hang_up_end = viewer_wait_end(*hung_up);
    EXPECT_EQ(hang_up_end.signal, SIGHUP);

    auto stuck = start_probe(probe({"hang"}), "hanging\n");
    ASSERT_TRUE(stuck);
    // The short timeout replaces the default of 20 seconds. The driver's own kill shows as
    // SIGKILL, and timed_out tells it from a signal sent by a test.
    const ViewerEnd end = viewer_wait_end(*stuck, Timeout(300));
    EXPECT_TRUE(end.timed_out);
    EXPECT_EQ(end.signal, SIGKILL);
    EXPECT_EQ(viewer_output(*stuck), "hanging\n");
}

TEST(ViewerDriver, WaitsGiveUpAtTheirTimeout) {
    auto viewer = start_probe(probe({"hang"}), "hanging\n");
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer_wait_frames(*viewer, 1, Timeout(50)));
    EXPECT_FALSE(viewer_wait_output(*viewer, "never", Timeout(50)));
    EXPECT_FALSE(viewer_wait_raw(*viewer, Timeout(50)));
    EXPECT_FALSE(viewer_wait_log(*viewer, "fwrite", 1, Timeout(50)));
    // The test is called at once and then about every 5 ms until 50 ms have passed. It stays false
    // because a frame has pixels even when the program has drawn none.
    EXPECT_FALSE(viewer_wait_frame(
        *viewer, [](const Frame &frame) { return frame.pixels.empty(); }, Timeout(50)));
    // The destructor kills a run that is still going.
}

TEST(ViewerDriver, PipeInputEndsWhenClosed) {
    ViewerOptions options = probe({"vt"});
    options.stdin_mode = STDIN_PIPE;
    // Only the prefix is awaited, since what follows describes the kind of stdin, here a pipe. A
    // pipe is no virtual terminal, so the query made for "a" fails, and end of input then ends the
    // probe with status 0.
    auto viewer = start_probe(options, "fd0 ");
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer_send(*viewer, "a"));
    viewer_close_input(*viewer);
    EXPECT_EQ(viewer_wait_end(*viewer).exit_status, 0);
    EXPECT_NE(viewer_output(*viewer).find("vt_getstate failed\n"), std::string::npos);
}

// ---- The simulated device and terminal ----

TEST(ViewerDriver, ReadsFramesAndTheLogOfAPaddedPannedDevice) {
    ViewerOptions options = probe({"frames", "3"});
    options.screen.xres = 40;
    options.screen.yres = 30;
    // A row of 40 pixels at 4 bytes takes 160 bytes, so 200 leaves 40 bytes of padding that the
    // frame reader has to skip.
    options.screen.line_length = 200;
    options.screen.xoffset = 5;
    options.screen.yoffset = 7;
    const auto viewer = viewer_start(options);
    ASSERT_TRUE(viewer);
    // The probe may be done before a wait for more frames could begin: count at the end.
    const ViewerEnd end = viewer_wait_end(*viewer);
    EXPECT_EQ(end.exit_status, 0) << viewer_output(*viewer);
    EXPECT_EQ(viewer_frames_done(*viewer), 3u);
    const Frame frame = viewer_frame(*viewer);
    // The sizes are asserted first because the loop below indexes pixels by them. The expected
    // pixels are those of frame 3, the last one drawn.
    ASSERT_EQ(frame.xres, 40u);
    ASSERT_EQ(frame.yres, 30u);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 40; ++x)
            ASSERT_EQ(frame_pixel(frame, x, y), probe_pixel(3, x, y)) << x << "," << y;
    const std::vector<LogEntry> log = viewer_log(*viewer);
    EXPECT_EQ(log_count(log, "frame"), 3u);
    // One write per visible row: 3 frames of 30 rows make 90.
    EXPECT_EQ(log_count(log, "fwrite"), 90u);
    // The first seek must land on the panned origin: 7 rows of 200 bytes plus 5 pixels of 4 bytes
    // is byte 1420.
    EXPECT_EQ(log_number(log_select(log, "fseek").front(), "pos"), 7 * 200 + 5 * 4);
    EXPECT_EQ(log_count(log, "put_vscreeninfo"), 2u);
    EXPECT_EQ(viewer_stderr(*viewer), "");
}

TEST(ViewerDriver, DeviceFaultsReachTheProgram) {
    const std::pair<std::string, std::string> cases[] = {
        {"open", "open failed\n"},     {"vscreeninfo", "vscreeninfo failed\n"},
        {"fopen", "fopen failed\n"},   {"write:2", "write failed\n"},
        {"fclose", "fclose failed\n"},
    };
    for (const auto &[faults, output] : cases) {
        ViewerOptions options = probe({"frames", "3"});
        options.screen.xres = 8;
        options.screen.yres = 8;
        options.screen.faults = faults;
        const ViewerRun run = run_viewer(options);
        // The exact comparison also shows that the probe stopped at the failing step and printed
        // nothing else.
        EXPECT_EQ(run.output, output) << faults;
        EXPECT_NE(run.end.exit_status, 0) << faults;
    }
}

TEST(ViewerDriver, SimulatesTheVirtualTerminalWhileTheProgramRuns) {
    ViewerOptions options = probe({"vt"});
    options.screen.vt = 2;
    // Character device 4:2 is virtual terminal 2 on Linux, matching the number set in the options.
    auto viewer = start_probe(options, "fd0 chr 4:2\n");
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer_send(*viewer, "a"));
    ASSERT_TRUE(viewer_wait_output(*viewer, "active=2\n"));
    // The answer to "a" has been seen by now, so this change can affect only the query made for
    // "b".
    viewer_set_active_vt(*viewer, 6);
    ASSERT_TRUE(viewer_send(*viewer, "b"));
    ASSERT_TRUE(viewer_wait_output(*viewer, "active=6\n"));
    viewer_set_active_vt_text(*viewer, "gone");
    ASSERT_TRUE(viewer_send(*viewer, "c"));
    ASSERT_TRUE(viewer_wait_output(*viewer, "vt_getstate failed\n"));
    ASSERT_TRUE(viewer_send(*viewer, "q"));
    EXPECT_EQ(viewer_wait_end(*viewer).exit_status, 0);
    // The keys a, b and c each cause one query, and the failed one is logged too; "q" causes none.
    EXPECT_EQ(log_count(viewer_log(*viewer), "vt_getstate"), 3u);
}

TEST(ViewerDriver, RunsWithoutTheStandIn) {
    if (access("/dev/fb0", F_OK) == 0)
        GTEST_SKIP() << "this machine has a framebuffer of its own";
    ViewerOptions options = probe({"frames", "1"});
    options.preload = false;
    const ViewerRun run = run_viewer(options);
    EXPECT_EQ(run.output, "open failed\n");
    EXPECT_EQ(run.end.exit_status, 10);
    EXPECT_TRUE(run.log.empty());
}

} // namespace
