// The viewer under the user's fingers: keys through a real pseudo-terminal, the view
// they lead to, quitting, and the terminal put back on every way out.
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/expected_view.h"
#include "input/key_codes.h"
#include "support/viewer_driver.h"

namespace {

const std::string HIDE = "\x1b[?25l\x1b[?1c";
const std::string SHOW = "\x1b[?25h\x1b[?0c";
constexpr uint32_t XRES = 640;
constexpr uint32_t YRES = 480;
constexpr Timeout FRAME_TIMEOUT{8000};

std::string pattern_file(size_t size) {
    std::string data(size, '\0');
    uint32_t x = 12345;
    for (char &c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    return data;
}

ViewerOptions viewer_on(const std::string &data) {
    ViewerOptions options;
    options.args = {"data.bin"};
    options.files = {{"data.bin", data}};
    options.screen.xres = XRES;
    options.screen.yres = YRES;
    return options;
}

bool shows(Viewer &viewer, const ExpectedView &expected) {
    const std::vector<uint32_t> frame = expected_frame(expected);
    return viewer_wait_frame(
        viewer, [&](const Frame &f) { return f.pixels == frame; }, FRAME_TIMEOUT);
}

struct Keystroke {
    const char *what;
    std::string bytes;              // sent with one write
    std::vector<uint8_t> key_codes; // what the viewer must make of them, in order
};

// Each keystroke arrives in a read of its own; the frame after it must be the one the
// decoded key codes give. Keys that do nothing in one mode are tried where they act, so
// that a wrong decoding always shows.
TEST(Keyboard, DecodesWhatTheTerminalSends) {
    const Keystroke keystrokes[] = {
        {"down", "\x1b[B", {KEY_DOWN}},
        {"up", "\x1b[A", {KEY_UP}},
        {"right", "\x1b[C", {KEY_RIGHT}},
        {"left", "\x1b[D", {KEY_LEFT}},
        {"page down", "\x1b[6~", {KEY_PGDN}},
        {"page down again", "\x1b[6~", {KEY_PGDN}},
        {"page up", "\x1b[5~", {KEY_PGUP}},
        {"ESC [ 5 and not ~", "\x1b[5x", {KEY_NONE}},
        {"up in the ESC O form", "\x1bOA", {KEY_NONE}},
        {"home", "\x1b[H", {KEY_NONE}},
        {"F2", "\x1bOQ", {KEY_NONE}},
        {"F5, read in two parts", "\x1b[15~", {KEY_NONE, '~'}},
        {"two printable characters", "pq", {'p'}},
        {"three printable characters", "xyz", {KEY_NONE}},
        {"Ctrl-A", "\x01", {KEY_NONE}},
        {"byte 200", "\xc8", {KEY_NONE}},
        {"ESC and x together", "\x1bx", {27}},
        {"width prompt", "w", {'w'}},
        {"digit", "1", {'1'}},
        {"digit", "2", {'2'}},
        {"Backspace as DEL", "\x7f", {KEY_BACKSPACE}},
        {"digit", "9", {'9'}},
        {"Backspace as Ctrl-H", "\x08", {KEY_BACKSPACE}},
        {"digit", "7", {'7'}},
        {"Enter as carriage return, translated", "\r", {KEY_ENTER}},
        {"F1 as xterm sends it", "\x1bOP", {KEY_F1}},
        {"F1 as the Linux console sends it", "\x1b[[A", {KEY_F1}},
        {"F1 from the console opens help too", "\x1b[[A", {KEY_F1}},
        {"a key that closes help and acts", "j", {'j'}},
        {"offset prompt", "o", {'o'}},
        {"hexadecimal", "x", {'x'}},
        {"digit", "3", {'3'}},
        {"Esc cancels the prompt", "\x1b", {KEY_ESC}},
        {"offset prompt", "O", {'O'}},
        {"digit", "4", {'4'}},
        {"Enter as newline", "\n", {KEY_ENTER}},
        {"hexadecimal display", "X", {'X'}},
        {"zoom", "+", {'+'}},
    };
    const std::string data = pattern_file(60000);
    auto viewer = viewer_start(viewer_on(data));
    ASSERT_TRUE(viewer);
    ExpectedView expected = expected_start(data, XRES, YRES);
    ASSERT_TRUE(shows(*viewer, expected));
    for (const Keystroke &k : keystrokes) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(viewer_send(*viewer, k.bytes));
        std::this_thread::sleep_for(KEY_PAUSE);
        for (uint8_t code : k.key_codes)
            expected_key(expected, code);
        ASSERT_TRUE(shows(*viewer, expected));
    }
    ASSERT_TRUE(viewer_send(*viewer, "\x1b"));
    const ViewerEnd end = viewer_wait_end(*viewer);
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(viewer_stderr(*viewer), "");
}

TEST(Keyboard, QuitKeysLeaveTheTerminalAsFound) {
    for (const char *key : {"q", "Q", "\x1b"}) {
        SCOPED_TRACE(key);
        const ViewerRun run = run_viewer(viewer_on(pattern_file(1000)), {key});
        ASSERT_TRUE(run.keys_sent);
        EXPECT_TRUE(run.end.exited);
        EXPECT_EQ(run.end.exit_status, 0);
        EXPECT_EQ(run.output, HIDE + SHOW);
        EXPECT_TRUE(same_termios(run.termios_before, run.end.termios_after));
        EXPECT_EQ(log_count(run.log, "put_vscreeninfo"), 2u);
    }
}

// A long session of ordinary use ends on exactly the frame the same keys give here.
TEST(Keyboard, HundredsOfKeysEndOnTheRightFrame) {
    const std::vector<std::string> alphabet = {
        "j", "k", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[5~", "\x1b[6~", "J",   "K",
        "h", "l", "H",      "L",      "+",      "-",      "0",       "p",       "P",   "x",
        "v", "?", "w",      "o",      "1",      "7",      "x",       "\n",      "\x7f"};
    std::mt19937 random(2026);
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i)
        keys.push_back(alphabet[random() % alphabet.size()]);
    const std::string data = pattern_file(200000);
    auto viewer = viewer_start(viewer_on(data));
    ASSERT_TRUE(viewer);
    ExpectedView expected = expected_start(data, XRES, YRES);
    ASSERT_TRUE(viewer_wait_raw(*viewer));
    for (const std::string &key : keys) {
        ASSERT_TRUE(viewer_type_key(*viewer, key));
        expected_key(expected, key_code_of(key));
    }
    EXPECT_TRUE(shows(*viewer, expected));
    const bool prompt_open = expected.view.mode == MODE_WIDTH || expected.view.mode == MODE_OFFSET;
    ASSERT_TRUE(viewer_send_keys(*viewer, prompt_open ? std::vector<std::string>{"\x1b", "q"}
                                                      : std::vector<std::string>{"q"}));
    EXPECT_EQ(viewer_wait_end(*viewer).exit_status, 0);
}

char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end_of_name = line.rfind(')');
    return end_of_name == std::string::npos || end_of_name + 2 >= line.size()
               ? '?'
               : line[end_of_name + 2];
}

bool wait_for_state(pid_t pid, char state) {
    for (int i = 0; i < 2000; ++i) {
        if (process_state(pid) == state)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<pid_t> children_of(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<pid_t> children;
    for (pid_t child; list >> child;)
        children.push_back(child);
    return children;
}

// Ctrl-Z stops with the console as the user had it; after the shell's fg the terminal is
// raw again and the keys work. A job-control shell runs the viewer, as a user's does:
// without one, the kernel would not stop it at all.
TEST(Keyboard, StopAndContinueUnderAShell) {
    const std::string data = pattern_file(5000);
    ViewerOptions options = viewer_on(data);
    options.program = "/bin/sh";
    options.args = {"-c", "set -m; \"$0\" data.bin; read line; fg", pixgrub_binary()};
    auto viewer = viewer_start(options);
    ASSERT_TRUE(viewer);
    ExpectedView expected = expected_start(data, XRES, YRES);
    ASSERT_TRUE(shows(*viewer, expected));
    const std::vector<pid_t> children = children_of(viewer->pid);
    ASSERT_EQ(children.size(), 1u);
    const pid_t pixgrub = children[0];

    ASSERT_TRUE(viewer_send(*viewer, "\x1a"));
    ASSERT_TRUE(wait_for_state(pixgrub, 'T'));
    EXPECT_TRUE(same_termios(viewer->termios_before, viewer_termios_now(*viewer)));
    EXPECT_EQ(viewer_output(*viewer).find(HIDE + SHOW), 0u);
    EXPECT_EQ(log_count(viewer_log(*viewer), "put_vscreeninfo"), 2u);

    const size_t frames_when_stopped = viewer_frames_done(*viewer);
    ASSERT_TRUE(viewer_send(*viewer, "go on\n"));
    ASSERT_TRUE(viewer_wait_raw(*viewer));
    // The cursor is hidden again right after the switch; its bytes may reach the driver a
    // moment after the terminal shows the switch.
    const auto hidden_again = [&] {
        return viewer_output(*viewer).find(HIDE, HIDE.size()) != std::string::npos;
    };
    for (int i = 0; i < 2000 && !hidden_again(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(hidden_again());
    EXPECT_TRUE(viewer_wait_frames(*viewer, 1));
    EXPECT_GT(viewer_frames_done(*viewer), frames_when_stopped);
    ASSERT_TRUE(viewer_send(*viewer, "l"));
    expected_key(expected, 'l');
    EXPECT_TRUE(shows(*viewer, expected));
    ASSERT_TRUE(viewer_send(*viewer, "q"));
    const ViewerEnd end = viewer_wait_end(*viewer);
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_TRUE(same_termios(viewer->termios_before, end.termios_after));
}

} // namespace
