// The test side of the simulated framebuffer: its configuration as a record, and reading
// what the program left in the device memory and the log. Used by the viewer driver and
// directly by in-process tests (test executables run with the library preloaded).
//
// In-process use: add the test with pixgrub_add_fbsim_test(), or give pixgrub_add_test
// the ENV of pixgrub_fbsim_env() (see tests/support/CMakeLists.txt); then in a test:
//     FbConfig config;
//     config.xres = 32;
//     config.faults = "fscreeninfo";
//     auto session = fbsim_start(config);
//     ASSERT_TRUE(session) << "the stand-in is not preloaded";
//     ... call fb_open and friends ...
//     EXPECT_EQ(log_count(fbsim_read_log(*session), "get_fscreeninfo"), 1u);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The simulated screen, its faults and the watched input file (the FBSIM_* variables of
// support/fbsim.h). Zero or empty leaves the stand-in's default.
struct FbConfig {
    uint32_t xres = 0;  // 640
    uint32_t yres = 0;  // 480
    std::string layout; // xrgb8888, argb8888, bgr8888, rgb888, rgb565
    uint32_t bpp = 0;
    std::string msb_right; // e.g. "red,transp"
    uint32_t line_length = 0;
    uint32_t xoffset = 0;
    uint32_t yoffset = 0;
    uint32_t xres_virtual = 0;
    uint32_t yres_virtual = 0;
    std::string faults; // e.g. "write:3,repaint_open"
    unsigned vt = 0;    // descriptor 0 is console terminal vt
    unsigned active_vt = 0;
    std::string input;        // the input file as the program names it
    std::string input_faults; // e.g. "tell,fclose"
    std::optional<unsigned long long> input_size;
    // The line length that FBIOGET_FSCREENINFO reports (0 included), when it is not the
    // memory's own, as from drivers that leave it unknown.
    std::optional<uint32_t> reported_line_length;
    std::string raise;        // "before:N:signal" or "after:N:signal", at the N-th tcsetattr
    uint32_t empty_reads = 0; // the first reads of descriptor 0 return no bytes
};

// "NAME=value" for each variable the configuration sets, FBSIM_DIR=dir first.
std::vector<std::string> fbsim_environment(const FbConfig &config, const std::string &dir);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
};

// ---- What the device holds ----

// The visible screen as the device shows it: xres x yres pixels read from the device
// memory at the line length and pan offsets of the moment, each pixel the value of its
// bits_per_pixel / 8 bytes in the machine's order.
struct Frame {
    uint32_t xres = 0;
    uint32_t yres = 0;
    uint32_t bpp = 0;
    std::vector<uint32_t> pixels; // row by row
};

uint32_t frame_pixel(const Frame &frame, uint32_t x, uint32_t y);
Frame fbsim_read_frame(const std::string &dir);
// The whole device memory.
std::vector<uint8_t> fbsim_read_memory(const std::string &dir);

// ---- The log ----

struct LogEntry {
    std::string op;                                          // "fwrite", "frame", ...
    std::vector<std::pair<std::string, std::string>> fields; // key=value in order
    bool fault = false;                                      // a fault hit this operation
    std::string line;
};

std::vector<LogEntry> fbsim_read_log(const std::string &dir);

// Reads a growing log a piece at a time: each update parses only the lines appended
// since the last one (a frame written row by row adds a line per row).
struct LogReader {
    std::string path;
    uint64_t offset = 0;
    std::string partial; // the start of a line still being written
    std::vector<LogEntry> entries;
    size_t frames = 0; // "frame" entries among them
};

void log_reader_update(LogReader &reader);
std::vector<LogEntry> log_select(const std::vector<LogEntry> &log, std::string_view op);
size_t log_count(const std::vector<LogEntry> &log, std::string_view op);
// A numeric field, or `absent` when the entry has no such field.
long long log_number(const LogEntry &entry, std::string_view key, long long absent = -1);

// The active terminal that the next VT_GETSTATE reports; any text that is not a number
// makes it fail.
void fbsim_set_active_vt(const std::string &dir, unsigned vt);
void fbsim_set_active_vt_text(const std::string &dir, const std::string &text);

// ---- In-process ----

// The stand-in's directory while an in-process test uses it. The end of the session that
// configured the stand-in last leaves it unconfigured, passing every call through.
struct FbsimSession {
    TempDir dir;
    FbsimSession() = default;
    ~FbsimSession();
    FbsimSession(const FbsimSession &) = delete;
    FbsimSession &operator=(const FbsimSession &) = delete;
};

// True when this process runs with the stand-in preloaded.
bool fbsim_preloaded();
// Configures the preloaded stand-in afresh (new device memory, empty log, counters
// reset); nullptr when it is not preloaded or refuses the configuration.
std::unique_ptr<FbsimSession> fbsim_start(const FbConfig &config);
std::vector<LogEntry> fbsim_read_log(const FbsimSession &session);
Frame fbsim_read_frame(const FbsimSession &session);
