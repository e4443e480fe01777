// Every way a run ends, through the real binary on the stand-in device.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "e2e/expected_view.h"
#include "support/viewer_driver.h"

namespace {

const std::string HIDE = "\x1b[?25l\x1b[?1c";
const std::string SHOW = "\x1b[?25h\x1b[?0c";

ViewerOptions viewer_on(const std::string &content, const std::string &name = "data.bin") {
    ViewerOptions options;
    options.args = {name};
    options.files = {{name, content}};
    options.screen.xres = 400;
    options.screen.yres = 300;
    return options;
}

std::vector<std::string> ops(const std::vector<LogEntry> &log) {
    std::vector<std::string> names;
    for (const LogEntry &entry : log)
        names.push_back(entry.op);
    return names;
}

// The release at the end: the stream closed, then the console repainted by two puts of
// the screen information, the second restoring what was read.
void expect_release_and_repaint(const std::vector<LogEntry> &log) {
    const auto puts = log_select(log, "put_vscreeninfo");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(log_number(puts[0], "same_but_msb_right"), 1);
    EXPECT_EQ(log_number(puts[1], "same_as_read"), 1);
    const auto names = ops(log);
    const std::vector<std::string> tail = {
        "fclose", "open", "get_vscreeninfo", "put_vscreeninfo", "put_vscreeninfo", "close"};
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - tail.size(), names.end()), tail);
}

TEST(Lifecycle, NoArgumentTouchesNothing) {
    ViewerOptions options;
    const ViewerRun run = run_viewer(options);
    EXPECT_TRUE(run.end.exited);
    EXPECT_EQ(run.end.exit_status, 1);
    EXPECT_EQ(run.output, "pixgrub (0.1.0): Please specify a file\n");
    EXPECT_TRUE(run.log.empty());
    EXPECT_TRUE(same_termios(run.termios_before, run.end.termios_after));
}

struct LoadFailure {
    const char *name;
    const char *input_faults;
    unsigned long long reported_size; // 0: the file's own
    int status;
    const char *message;
};

// Failures while loading end the run before the device is touched. The file is named
// as typed, relative path and all.
TEST(Lifecycle, LoadFailuresEndBeforeTheDevice) {
    const LoadFailure cases[] = {
        {"open", "fopen", 0, 2, "pixgrub: ./data.bin could not be opened\n"},
        {"seek to the end", "seek_end", 0, 3, "pixgrub: ./data.bin could not be read from\n"},
        {"size unknown", "tell", 0, 4, "pixgrub: ./data.bin is too large (>512 MB)\n"},
        {"one byte over the limit", "", 536870912ull, 4,
         "pixgrub: ./data.bin is too large (>512 MB)\n"},
        {"4 GiB and 16 bytes", "", 4294967312ull, 4,
         "pixgrub: ./data.bin is too large (>512 MB)\n"},
        {"seek to the start", "seek_start", 0, 3, "pixgrub: ./data.bin could not be read from\n"},
        {"short read", "read", 0, 3, "pixgrub: ./data.bin could not be read from\n"},
        {"close after a complete read", "fclose", 0, 5,
         "pixgrub: ./data.bin could not be closed\n"},
        {"too large and then not closed", "fclose", 4294967312ull, 5,
         "pixgrub: ./data.bin could not be closed\n"},
        {"short read and then not closed", "read,fclose", 0, 5,
         "pixgrub: ./data.bin could not be closed\n"},
    };
    for (const LoadFailure &c : cases) {
        SCOPED_TRACE(c.name);
        ViewerOptions options = viewer_on("0123456789abcdef", "data.bin");
        options.args = {"./data.bin"};
        options.screen.input = "./data.bin";
        options.screen.input_faults = c.input_faults;
        if (c.reported_size != 0)
            options.screen.input_size = c.reported_size;
        const ViewerRun run = run_viewer(options);
        EXPECT_TRUE(run.end.exited);
        EXPECT_EQ(run.end.exit_status, c.status);
        EXPECT_EQ(run.output, c.message);
        EXPECT_EQ(log_count(run.log, "open") + log_count(run.log, "fopen"), 0u);
    }
}

// A large file is read in slices by several threads: a read fault in them ends the run as
// the short read of a small file does.
TEST(Lifecycle, LargeFileReadFailuresEndBeforeTheDevice) {
    const std::string large(80u << 20, '\x5a');
    const LoadFailure cases[] = {
        {"short read", "read", 0, 3, "pixgrub: ./data.bin could not be read from\n"},
        {"short read and then not closed", "read,fclose", 0, 5,
         "pixgrub: ./data.bin could not be closed\n"},
    };
    for (const LoadFailure &c : cases) {
        SCOPED_TRACE(c.name);
        ViewerOptions options = viewer_on(large, "data.bin");
        options.args = {"./data.bin"};
        options.screen.input = "./data.bin";
        options.screen.input_faults = c.input_faults;
        const ViewerRun run = run_viewer(options);
        EXPECT_TRUE(run.end.exited);
        EXPECT_EQ(run.end.exit_status, c.status);
        EXPECT_EQ(run.output, c.message);
        EXPECT_GT(log_count(run.log, "input_pread"), 1u); // in slices
        EXPECT_EQ(log_count(run.log, "open") + log_count(run.log, "fopen"), 0u);
    }
}

// The first frame shows the file at width 256 in the default format, and the quit
// leaves the terminal as it was with the cursor shown again.
TEST(Lifecycle, ShowsTheFileAndQuitsCleanly) {
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data.push_back(static_cast<char>(i * 7 + i / 13));
    ViewerOptions options = viewer_on(data);
    options.args.push_back("ignored second argument");
    auto viewer = viewer_start(options);
    ASSERT_TRUE(viewer);
    const ExpectedView expected = expected_start(data, 400, 300);
    const std::vector<uint32_t> frame = expected_frame(expected);
    EXPECT_TRUE(viewer_wait_frame(*viewer, [&](const Frame &f) { return f.pixels == frame; }));
    ASSERT_TRUE(viewer_send(*viewer, "q"));
    const ViewerEnd end = viewer_wait_end(*viewer);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(viewer_output(*viewer), HIDE + SHOW);
    EXPECT_TRUE(same_termios(viewer->termios_before, end.termios_after));
    expect_release_and_repaint(viewer_log(*viewer));
    EXPECT_EQ(viewer_stderr(*viewer), "");
}

// An empty file is no failure: the frame is black but for the overlay.
TEST(Lifecycle, EmptyFileShowsOnlyTheOverlay) {
    auto viewer = viewer_start(viewer_on(""));
    ASSERT_TRUE(viewer);
    const std::vector<uint32_t> frame = expected_frame(expected_start("", 400, 300));
    EXPECT_TRUE(viewer_wait_frame(*viewer, [&](const Frame &f) { return f.pixels == frame; }));
    ASSERT_TRUE(viewer_send(*viewer, "q"));
    EXPECT_EQ(viewer_wait_end(*viewer).exit_status, 0);
}

// Padded lines and a panned screen get each row at its place on the device.
TEST(Lifecycle, PaddedAndPannedDevicesShowTheSameFrame) {
    const std::string data(5000, '\x5c');
    const std::vector<uint32_t> frame = expected_frame(expected_start(data, 400, 300));
    for (const auto &[line_length, yoffset] : {std::pair{400u * 4 + 256, 0u}, {400u * 4, 300u}}) {
        SCOPED_TRACE(line_length);
        ViewerOptions options = viewer_on(data);
        options.screen.line_length = line_length;
        options.screen.yoffset = yoffset;
        auto viewer = viewer_start(options);
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer_wait_frame(*viewer, [&](const Frame &f) { return f.pixels == frame; }));
        ASSERT_TRUE(viewer_send(*viewer, "q"));
        EXPECT_EQ(viewer_wait_end(*viewer).exit_status, 0);
    }
}

} // namespace
