// Runs the real pixgrub binary (or another program) as a user would, under a new
// pseudo-terminal, with the simulated framebuffer preloaded, and looks at what it did.
//
// Each run gets a fresh temporary directory, removed at the end: "work" is the
// program's working directory (ViewerOptions::files are written there, so arguments can
// name them relatively), "fbsim" holds the device memory and the log, "stderr" the
// program's stderr (sanitizer reports land there; the viewer itself writes none).
// The program is a session leader with the pty as its controlling terminal, so the
// terminal's special characters (Ctrl-C is "\x03") raise their signals in it. Its
// output is drained all the time, so it never blocks on a full terminal. No call waits
// longer than its timeout; a run still going at the end is killed.
//
//     ViewerOptions options;
//     options.args = {"data.bin"};
//     options.files = {{"data.bin", std::string(4096, '\x7f')}};
//     options.screen.xres = 320;
//     options.screen.yres = 200;
//     auto viewer = viewer_start(options);
//     ASSERT_TRUE(viewer_wait_frames(*viewer, 1));
//     Frame frame = viewer_frame(*viewer);
//     ASSERT_TRUE(viewer_send(*viewer, "q"));
//     ViewerEnd end = viewer_wait_end(*viewer);
//     EXPECT_TRUE(end.exited);
//     EXPECT_EQ(end.exit_status, 0);
//     EXPECT_EQ(viewer_output(*viewer), "\x1b[?25l\x1b[?1c\x1b[?25h\x1b[?0c");
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <thread>
#include <utility>
#include <vector>

#include "support/fbsim_client.h"

using Timeout = std::chrono::milliseconds;
constexpr Timeout DEFAULT_TIMEOUT{20000};
constexpr Timeout KEY_PAUSE{30};

enum StdinMode {
    STDIN_TERMINAL, // the pty, like stdout
    STDIN_PIPE,     // a pipe fed by viewer_send; viewer_close_input ends it
    STDIN_NULL,     // /dev/null
};

enum StdoutMode {
    STDOUT_TERMINAL,    // the pty
    STDOUT_FULL,        // /dev/full: every write fails (ENOSPC)
    STDOUT_BROKEN_PIPE, // a pipe whose reader has gone: a write raises SIGPIPE or fails
    STDOUT_CLOSED,      // descriptor 1 closed
};

// Files in "work" that are not regular files.
enum SpecialFile { SPECIAL_FIFO, SPECIAL_SOCKET, SPECIAL_DIRECTORY };

struct ViewerOptions {
    std::string program;           // empty: the pixgrub binary of this build
    std::vector<std::string> args; // after the program name; none by default
    std::vector<std::pair<std::string, std::string>> files;         // name, content, in "work"
    FbConfig screen;                                                // the simulated device
    std::vector<std::pair<std::string, SpecialFile>> special_files; // name, kind, in "work"
    StdinMode stdin_mode = STDIN_TERMINAL;
    StdoutMode stdout_mode = STDOUT_TERMINAL; // anything but the terminal: no output seen
    std::vector<std::string> env;             // extra NAME=value for the program
    bool preload = true;                      // false: run without the stand-in
    // The terminal's settings at the start; by default the pty's own, except that
    // output newlines are not turned into CR LF, so the output is the bytes written.
    bool has_termios = false;
    termios start_termios{};
    unsigned short rows = 25;
    unsigned short columns = 80;
};

struct ViewerEnd {
    bool exited = false; // exit_status is valid
    int exit_status = -1;
    int signal = 0;         // the signal that ended the program, or 0
    bool timed_out = false; // the driver killed it at the timeout
    termios termios_after{};
};

// The running program and what the driver keeps of it. Its fields are the driver's.
struct Viewer {
    pid_t pid = -1;
    int master = -1;      // the pty's master side
    int slave = -1;       // kept open to read the terminal's settings at any time
    int input_write = -1; // STDIN_PIPE: the program's stdin
    int input_read = -1;
    StdinMode stdin_mode = STDIN_TERMINAL;
    StdoutMode stdout_mode = STDOUT_TERMINAL;
    TempDir root;
    std::string fbsim_dir;
    std::string work_dir;
    termios termios_before{};
    std::mutex output_lock;
    std::string output;
    std::atomic<bool> stop_draining{false};
    std::thread drainer;
    bool ended = false;
    ViewerEnd end;
    mutable std::mutex log_lock;
    mutable LogReader log;
    ~Viewer();
};

// nullptr (with the reason on stderr) when the run cannot be set up.
std::unique_ptr<Viewer> viewer_start(const ViewerOptions &options);

// ---- Input ----

// Writes the bytes with one write, then waits until the program has read them (best
// effort on a terminal: as soon as none wait in the input queue for a moment).
bool viewer_send(Viewer &viewer, std::string_view bytes, Timeout timeout = DEFAULT_TIMEOUT);
// Each key with its own write, read by the program before the next one is sent, with a
// pause between them so that each arrives in a read of its own.
bool viewer_send_keys(Viewer &viewer, const std::vector<std::string> &keys,
                      Timeout pause = KEY_PAUSE, Timeout timeout = DEFAULT_TIMEOUT);
// Exact where viewer_send is best effort: writes one keystroke and waits until the program
// has read as many bytes more (its read count in /proc), so that the next keystroke gets a
// read of its own however loaded the machine is. For a program that reads nothing but its
// keys meanwhile, as the viewer while it runs.
bool viewer_type_key(Viewer &viewer, std::string_view key, Timeout timeout = DEFAULT_TIMEOUT);
// STDIN_PIPE: the program reads end of input.
void viewer_close_input(Viewer &viewer);
// Closes the pty's master: the terminal hangs up (SIGHUP); later output is lost.
void viewer_hang_up(Viewer &viewer);
void viewer_signal(Viewer &viewer, int signal_number);

// ---- Waiting (each returns false at its timeout) ----

// Until `count` more frames are complete than when the call began.
bool viewer_wait_frames(Viewer &viewer, unsigned count = 1, Timeout timeout = DEFAULT_TIMEOUT);
// Until the output contains `text`.
bool viewer_wait_output(Viewer &viewer, std::string_view text, Timeout timeout = DEFAULT_TIMEOUT);
// Until the terminal has neither canonical input nor echo (the program went raw).
bool viewer_wait_raw(Viewer &viewer, Timeout timeout = DEFAULT_TIMEOUT);
// Until the log holds at least `count` lines of operation `op`.
bool viewer_wait_log(Viewer &viewer, std::string_view op, size_t count,
                     Timeout timeout = DEFAULT_TIMEOUT);
// Until the current frame satisfies the test.
template <typename Test>
bool viewer_wait_frame(Viewer &viewer, Test test, Timeout timeout = DEFAULT_TIMEOUT);
// Until the program ends; at the timeout it is killed (timed_out is set).
ViewerEnd viewer_wait_end(Viewer &viewer, Timeout timeout = DEFAULT_TIMEOUT);

// ---- Looking ----

std::string viewer_output(Viewer &viewer);
std::string viewer_stderr(const Viewer &viewer);
Frame viewer_frame(const Viewer &viewer);
std::vector<LogEntry> viewer_log(const Viewer &viewer);
size_t viewer_frames_done(const Viewer &viewer);
// The processes still in the program's session (its own included), for checking that an
// ended run left nothing behind.
std::vector<pid_t> viewer_session_processes(const Viewer &viewer);
termios viewer_termios_now(const Viewer &viewer);
void viewer_set_active_vt(Viewer &viewer, unsigned vt);
void viewer_set_active_vt_text(Viewer &viewer, const std::string &text);

// ---- A whole run ----

struct ViewerRun {
    ViewerEnd end;
    std::string output;
    std::string stderr_text;
    std::vector<LogEntry> log;
    termios termios_before{};
    bool keys_sent = true; // false when the program never went raw or did not read them
};

// Starts the program, sends the keys (after it has gone raw, on a terminal) and waits
// for its end.
ViewerRun run_viewer(const ViewerOptions &options, const std::vector<std::string> &keys = {},
                     Timeout timeout = DEFAULT_TIMEOUT);

// The path of the pixgrub binary and of the stand-in library of this build.
std::string pixgrub_binary();
std::string fbsim_library();

bool same_termios(const termios &a, const termios &b);

// ---- Template definitions ----

template <typename Test> bool viewer_wait_frame(Viewer &viewer, Test test, Timeout timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (test(viewer_frame(viewer)))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
