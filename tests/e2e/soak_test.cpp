// A long session through the real binary: keys of every kind at random intervals for
// PIXGRUB_SOAK_SECONDS (20 by default), then "q". The viewer must not crash, its resident
// memory must stay flat after the warm-up, the last frame must be the one the same keys
// give here, and it must end with status 0 and the terminal as it was.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "e2e/expected_view.h"
#include "input/key_codes.h"
#include "support/viewer_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t XRES = 640;
constexpr uint32_t YRES = 480;
constexpr long MAX_GROWTH_KIB = 1024;
constexpr int MAX_PAUSE_MS = 16;

// Movement, widths, every format, zoom, the toggles, help, and the prompts with what
// can be typed in them. The quit keys are handed out only where they quit nothing.
const std::vector<std::string> KEYS = {
    "j", "k", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[5~", "\x1b[6~", "J", "K",    "h",
    "l", "H", "L",      "+",      "-",      "0",      "p",       "P",       "x", "X",    "v",
    "V", "?", "\x1bOP", "w",      "W",      "o",      "O",       "1",       "7", "9",    "a",
    "F", "-", "+",      "\n",     "\x7f",   "\x08",   "z",       "q",       "Q", "\x1b",
};

unsigned soak_seconds() {
    const char *text = std::getenv("PIXGRUB_SOAK_SECONDS");
    const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return seconds > 0 ? static_cast<unsigned>(seconds) : 20;
}

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

bool in_prompt(const ExpectedView &expected) {
    return expected.view.mode == MODE_WIDTH || expected.view.mode == MODE_OFFSET;
}

// A random key that does not end the run.
std::string next_key(std::mt19937 &random, const ExpectedView &expected) {
    for (;;) {
        const std::string &key = KEYS[random() % KEYS.size()];
        const bool quits = key == "q" || key == "Q" || key == "\x1b";
        if (!quits || in_prompt(expected))
            return key;
    }
}

std::string pattern_file(size_t size) {
    std::string data(size, '\0');
    uint32_t x = 2026;
    for (char &c : data) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

TEST(Soak, KeysAtRandomIntervals) {
    const unsigned seconds = soak_seconds();
    const std::string data = pattern_file(300000);
    ViewerOptions options;
    options.args = {"data.bin"};
    options.files = {{"data.bin", data}};
    options.screen.xres = XRES;
    options.screen.yres = YRES;
    auto viewer = viewer_start(options);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer_wait_raw(*viewer));
    ExpectedView expected = expected_start(data, XRES, YRES);

    std::mt19937 random(seconds);
    const auto start = Clock::now();
    const auto warm = start + std::chrono::seconds(seconds) / 10;
    const auto end = start + std::chrono::seconds(seconds);
    long baseline_kib = -1;
    long peak_kib = 0;
    size_t keys = 0;
    while (Clock::now() < end) {
        const std::string key = next_key(random, expected);
        ASSERT_TRUE(viewer_type_key(*viewer, key, std::chrono::seconds(5)))
            << "after " << keys << " keys";
        expected_key(expected, key_code_of(key));
        ++keys;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % MAX_PAUSE_MS));
        if (keys % 500 == 0 && Clock::now() >= warm) {
            const long now = resident_kib(viewer->pid);
            if (baseline_kib < 0)
                baseline_kib = now;
            peak_kib = std::max(peak_kib, now);
        }
    }
    const std::vector<uint32_t> frame = expected_frame(expected);
    EXPECT_TRUE(viewer_wait_frame(*viewer, [&](const Frame &f) { return f.pixels == frame; }));
    const long final_kib = resident_kib(viewer->pid);
    peak_kib = std::max(peak_kib, final_kib);
    std::printf("soak: %u s, %zu keys, resident %ld KiB after the warm-up, %ld KiB at the end, "
                "peak %ld KiB, growth %ld KiB\n",
                seconds, keys, baseline_kib, final_kib, peak_kib, peak_kib - baseline_kib);
    RecordProperty("keys", static_cast<int>(keys));
    RecordProperty("growth_kib", static_cast<int>(peak_kib - baseline_kib));
    ASSERT_GT(baseline_kib, 0);
    EXPECT_LE(peak_kib - baseline_kib, MAX_GROWTH_KIB);

    if (in_prompt(expected)) {
        ASSERT_TRUE(viewer_send(*viewer, "\x1b"));
    }
    ASSERT_TRUE(viewer_send(*viewer, "q"));
    const ViewerEnd ending = viewer_wait_end(*viewer);
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.exit_status, 0);
    EXPECT_TRUE(same_termios(viewer->termios_before, ending.termios_after));
    EXPECT_EQ(viewer_stderr(*viewer), "");
}

} // namespace
