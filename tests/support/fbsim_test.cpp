// The simulated framebuffer, used in-process: this executable runs with it preloaded.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fb.h>
#include <linux/vt.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/fbsim_client.h"

namespace {

// Checks the simulated framebuffer from inside the process: a test fills an FbConfig, starts a
// session, makes ordinary libc calls and compares their results and errno with the log and the
// memory file. Helpers such as device_life and load walk through the viewer's sequences and return
// the name of the step that failed, so one table can cover many faults. The configuration holds
// while the session lives, so a test keeps the returned pointer and asserts that it is not null.
// Without the preloaded library start records a failure but still returns the session.
std::unique_ptr<FbsimSession> start(const FbConfig &config) {
    auto session = fbsim_start(config);
    if (!fbsim_preloaded())
        ADD_FAILURE() << "run this test with the stand-in preloaded (ctest does)";
    return session;
}

// Sets the size alone; layout, line length, offsets and faults keep their defaults, which give 32
// bits per pixel.
FbConfig screen(uint32_t xres, uint32_t yres) {
    FbConfig config;
    config.xres = xres;
    config.yres = yres;
    return config;
}

// Goes through a full open, query and close, so a call adds entries to the log and also becomes
// the latest read that later puts are compared with. The checks are EXPECT because ASSERT needs a
// function that returns void.
fb_var_screeninfo read_var() {
    fb_var_screeninfo var{};
    const int fd = open("/dev/fb0", O_RDWR);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ioctl(fd, FBIOGET_VSCREENINFO, &var), 0);
    close(fd);
    return var;
}

fb_fix_screeninfo read_fix() {
    fb_fix_screeninfo fix{};
    const int fd = open("/dev/fb0", O_RDWR);
    EXPECT_EQ(ioctl(fd, FBIOGET_FSCREENINFO, &fix), 0);
    close(fd);
    return fix;
}

// Writes a channel as offset/length/msb_right: "16/8/0" is eight bits starting at bit 16, with the
// most significant bit on the left.
std::string channel(const fb_bitfield &field) {
    return std::to_string(field.offset) + "/" + std::to_string(field.length) + "/" +
           std::to_string(field.msb_right);
}

// Marks a faulted entry in its name, so comparing the whole list also proves that no unexpected
// fault occurred.
std::vector<std::string> ops(const std::vector<LogEntry> &log) {
    std::vector<std::string> names;
    for (const LogEntry &entry : log)
        names.push_back(entry.op + (entry.fault ? " fault" : ""));
    return names;
}

// The operations that a fault hit, in order.
std::vector<std::string> faulted_ops(const std::vector<LogEntry> &log) {
    std::vector<std::string> names;
    for (const LogEntry &entry : log)
        if (entry.fault)
            names.push_back(entry.op);
    return names;
}

// Lets a failing step release the descriptor and name itself in one return statement.
std::string closing(int fd, const std::string &failed_step) {
    close(fd);
    return failed_step;
}

// ---- Screen information per layout ----

struct LayoutCase {
    // The channel texts have the form that channel produces.
    std::string layout, msb_right;
    // An override of 0 keeps the depth of the layout; bpp is the depth expected in the answer.
    uint32_t bpp_override, bpp;
    std::string red, green, blue, transp;
};

TEST(FbsimScreen, AnswersTheScreenInformationOfEachLayout) {
    // The msb_right rows show that the flag reaches just the named channels, even a transp channel
    // of length 0. The last row overrides the depth to 16 and expects the channels of the 32-bit
    // layout unchanged, so depth and channels are independent.
    const LayoutCase cases[] = {
        {"", "", 0, 32, "16/8/0", "8/8/0", "0/8/0", "0/0/0"},
        {"xrgb8888", "", 0, 32, "16/8/0", "8/8/0", "0/8/0", "0/0/0"},
        {"argb8888", "", 0, 32, "16/8/0", "8/8/0", "0/8/0", "24/8/0"},
        {"xrgb8888_transp", "", 0, 32, "16/8/0", "8/8/0", "0/8/0", "24/8/0"},
        {"bgr8888", "", 0, 32, "0/8/0", "8/8/0", "16/8/0", "0/0/0"},
        {"rgb888", "", 0, 24, "16/8/0", "8/8/0", "0/8/0", "0/0/0"},
        {"rgb565", "", 0, 16, "11/5/0", "5/6/0", "0/5/0", "0/0/0"},
        {"xrgb8888", "red", 0, 32, "16/8/1", "8/8/0", "0/8/0", "0/0/0"},
        {"xrgb8888", "green,blue,transp", 0, 32, "16/8/0", "8/8/1", "0/8/1", "0/0/1"},
        {"xrgb8888", "", 16, 16, "16/8/0", "8/8/0", "0/8/0", "0/0/0"},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.layout + " " + c.msb_right + " " + std::to_string(c.bpp_override));
        FbConfig config = screen(20, 10);
        config.layout = c.layout;
        config.msb_right = c.msb_right;
        config.bpp = c.bpp_override;
        auto session = start(config);
        ASSERT_TRUE(session);
        const fb_var_screeninfo var = read_var();
        const fb_fix_screeninfo fix = read_fix();
        EXPECT_EQ(var.xres, 20u);
        EXPECT_EQ(var.yres, 10u);
        EXPECT_EQ(var.bits_per_pixel, c.bpp);
        EXPECT_EQ(channel(var.red), c.red);
        EXPECT_EQ(channel(var.green), c.green);
        EXPECT_EQ(channel(var.blue), c.blue);
        EXPECT_EQ(channel(var.transp), c.transp);
        // Without a configured line length the lines are packed: 20 pixels take 80 bytes at 32
        // bits, 60 at 24 and 40 at 16. Multiplying before dividing by 8 keeps the arithmetic
        // exact.
        EXPECT_EQ(fix.line_length, 20 * c.bpp / 8);
        EXPECT_EQ(fix.smem_len, 10 * 20 * c.bpp / 8);
        EXPECT_EQ(fix.visual, uint32_t{FB_VISUAL_TRUECOLOR});
        // The memory file must be as large as the reported memory, or positions near the end would
        // disagree.
        EXPECT_EQ(std::filesystem::file_size(session->dir.path + "/fb0"), fix.smem_len);
    }
}

TEST(FbsimScreen, PaddedAndPannedGeometry) {
    FbConfig config = screen(100, 50);
    // A line of 3000 bytes holds 3000 / 4 = 750 pixels, which becomes the virtual width. The
    // virtual height is 50 visible lines plus the offset of 5, so memory is 3000 * 55 = 165000
    // bytes.
    config.line_length = 3000;
    config.xoffset = 3;
    config.yoffset = 5;
    auto session = start(config);
    ASSERT_TRUE(session);
    const fb_var_screeninfo var = read_var();
    const fb_fix_screeninfo fix = read_fix();
    EXPECT_EQ(var.xres_virtual, 750u);
    EXPECT_EQ(var.yres_virtual, 55u);
    EXPECT_EQ(var.xoffset, 3u);
    EXPECT_EQ(var.yoffset, 5u);
    EXPECT_EQ(fix.line_length, 3000u);
    EXPECT_EQ(fix.smem_len, 3000u * 55);
    EXPECT_EQ(std::filesystem::file_size(session->dir.path + "/fb0"), 3000u * 55);
}

TEST(FbsimScreen, RefusesABadConfiguration) {
    // One name is incomplete and the other differs from a valid one in case alone, so names must
    // match exactly.
    const char *const bad_layouts[] = {"xrgb", "RGB565"};
    for (const char *layout : bad_layouts) {
        FbConfig config;
        config.layout = layout;
        EXPECT_FALSE(fbsim_start(config)) << layout;
    }
    // In turn: an unknown name, a count of 0, a count that is no number, a count on a fault that
    // takes none, and an unknown name after a valid one. A single bad item must spoil the whole
    // list.
    const char *const bad_faults[] = {"opn", "seek:0", "write:x", "repaint_open:3", "seek,bogus"};
    for (const char *faults : bad_faults) {
        FbConfig config;
        config.faults = faults;
        EXPECT_FALSE(fbsim_start(config)) << faults;
    }
    FbConfig narrow = screen(100, 10);
    narrow.line_length = 399; // a line must hold xres pixels
    EXPECT_FALSE(fbsim_start(narrow));
    FbConfig channels;
    // The fourth channel is called transp here, so this name is unknown.
    channels.msb_right = "alpha";
    EXPECT_FALSE(fbsim_start(channels));
}

// ---- The device's life as the viewer leads it, step by step ----

// Writes one frame of `value` pixels, row by row when the lines are padded.
std::string write_frame(FILE *stream, const fb_var_screeninfo &var, const fb_fix_screeninfo &fix,
                        uint32_t value) {
    const std::vector<uint32_t> row(var.xres, value);
    // One write can cover the frame only if no padding and no offset separates the rows. The 4
    // assumes 32-bit pixels, so callers need such a layout.
    const bool packed = fix.line_length == var.xres * 4 && var.xoffset == 0 && var.yoffset == 0;
    const uint32_t pieces = packed ? 1 : var.yres;
    // Counted in bytes: a packed 8x4 screen takes one piece of 128, a padded screen 4 pixels wide
    // takes 16 per row.
    const size_t count = packed ? size_t{var.xres} * var.yres * 4 : size_t{var.xres} * 4;
    const std::vector<uint32_t> whole(size_t{var.xres} * var.yres, value);
    for (uint32_t piece = 0; piece < pieces; ++piece) {
        // With 40 bytes per line, xoffset 2 and yoffset 1 the rows start at 40 + 8 = 48, then 88
        // and 128.
        const long at =
            packed ? 0 : long((var.yoffset + piece) * fix.line_length + var.xoffset * 4);
        if (std::fseek(stream, at, SEEK_SET) != 0)
            return "seek";
        // Items of one byte make a short write visible at byte precision; a halved 128-byte frame
        // returns 64.
        if (std::fwrite(packed ? whole.data() : row.data(), 1, count, stream) != count)
            return "write";
    }
    return "";
}

// Open, probe, frames, close, repaint; the name of the first step that failed.
std::string device_life(unsigned frames) {
    // This descriptor serves the probing alone and is closed before the stream is opened.
    const int fd = open("/dev/fb0", O_RDWR);
    if (fd < 0)
        return "open";
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    if (ioctl(fd, FBIOGET_VSCREENINFO, &var) != 0)
        return closing(fd, "vscreeninfo");
    if (ioctl(fd, FBIOGET_FSCREENINFO, &fix) != 0)
        return closing(fd, "fscreeninfo");
    if (close(fd) != 0)
        return "close";
    FILE *stream = std::fopen("/dev/fb0", "r+b");
    if (stream == nullptr)
        return "fopen";
    // The colour is multiplied by the frame number, so frame 2 is 0x00204060 and memory tells
    // which frame came last.
    for (unsigned frame = 1; frame <= frames; ++frame) {
        const std::string failed = write_frame(stream, var, fix, 0x00102030u * frame);
        if (!failed.empty()) {
            std::fclose(stream);
            return failed + " in frame " + std::to_string(frame);
        }
    }
    if (std::fclose(stream) != 0)
        return "fclose";
    // This is the second open of a run, since fopen is counted separately; that is why "open:2"
    // fails here and not at the probe.
    const int repaint = open("/dev/fb0", O_RDWR);
    if (repaint < 0)
        return "repaint open";
    // Likewise the second query, which "vscreeninfo:2" hits. It also refreshes var, so the put
    // below differs from the latest read in one bit.
    if (ioctl(repaint, FBIOGET_VSCREENINFO, &var) != 0)
        return closing(repaint, "repaint vscreeninfo");
    // Changes a single flag and leaves size, depth and channel positions alone.
    var.transp.msb_right ^= 1;
    const bool put = ioctl(repaint, FBIOPUT_VSCREENINFO, &var) == 0;
    close(repaint);
    return put ? "" : "put";
}

TEST(FbsimFaults, EachFaultFailsItsStepAndIsLogged) {
    struct Case {
        std::string faults, failed_step, logged_op;
    };
    // A fault without a number strikes at the first chance, as "seek" does in frame 1. The numbers
    // of seek and write count frames, those of open and vscreeninfo count calls. The empty first
    // row proves that the sequence succeeds when nothing is injected.
    const Case cases[] = {
        {"", "", ""},
        {"open", "open", "open"},
        {"vscreeninfo", "vscreeninfo", "get_vscreeninfo"},
        {"fscreeninfo", "fscreeninfo", "get_fscreeninfo"},
        {"close", "close", "close"},
        {"fopen", "fopen", "fopen"},
        {"seek", "seek in frame 1", "fseek"},
        {"write", "write in frame 1", "fwrite"},
        {"seek:3", "seek in frame 3", "fseek"},
        {"write:2", "write in frame 2", "fwrite"},
        {"fclose", "fclose", "fclose"},
        {"repaint_open", "repaint open", "open"},
        {"open:2", "repaint open", "open"},
        {"vscreeninfo:2", "repaint vscreeninfo", "get_vscreeninfo"},
        {"put", "put", "put_vscreeninfo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        FbConfig config = screen(8, 4);
        config.faults = c.faults;
        auto session = start(config);
        ASSERT_TRUE(session);
        // Three frames are the least that lets "seek:3" strike.
        EXPECT_EQ(device_life(3), c.failed_step);
        const std::vector<LogEntry> log = fbsim_read_log(*session);
        // Exactly one entry may be marked as a fault, so a fault that hits twice or hits another
        // operation fails the test too.
        const std::vector<std::string> expected =
            c.logged_op.empty() ? std::vector<std::string>{} : std::vector{c.logged_op};
        EXPECT_EQ(faulted_ops(log), expected) << testing::PrintToString(ops(log));
    }
}

TEST(FbsimFaults, FailedCallsSetErrnoAndClosesStillClose) {
    FbConfig config = screen(8, 4);
    // Three faults in one session, each on a different operation, so they do not hide one another.
    config.faults = "close,fclose,write";
    auto session = start(config);
    ASSERT_TRUE(session);
    const int fd = open("/dev/fb0", O_RDWR);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(close(fd), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor must really be closed";

    FILE *stream = std::fopen("/dev/fb0", "r+b");
    ASSERT_NE(stream, nullptr);
    // Asked for now, because the stream may not be used after fclose.
    const int stream_fd = fileno(stream);
    const std::vector<uint8_t> bytes(100, 0xAB);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, 100, stream), 50u);
    // The short write has already left EIO behind; clearing errno shows that fclose sets it again.
    errno = 0;
    EXPECT_EQ(std::fclose(stream), EOF);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(fcntl(stream_fd, F_GETFD), -1) << "the stream must really be closed";

    const std::vector<LogEntry> writes = log_select(fbsim_read_log(*session), "fwrite");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(log_number(writes[0], "length"), 100);
    EXPECT_EQ(log_number(writes[0], "written"), 50);
    // Memory starts as zeros, so byte 49 is the last of the 50 written and byte 50 must still be
    // 0. No explicit flush is needed, since device writes are flushed at once.
    const std::vector<uint8_t> memory = fbsim_read_memory(session->dir.path);
    EXPECT_EQ(memory[49], 0xAB);
    EXPECT_EQ(memory[50], 0x00) << "a short write writes only what it reports";

    FbConfig no_open = screen(8, 4);
    no_open.faults = "open,fopen";
    // The new session is started before the assignment destroys the old one, so for a moment both
    // exist.
    session = start(no_open);
    errno = 0;
    EXPECT_EQ(open("/dev/fb0", O_RDWR), -1);
    EXPECT_EQ(errno, ENODEV);
    errno = 0;
    EXPECT_EQ(std::fopen("/dev/fb0", "r+b"), nullptr);
    EXPECT_EQ(errno, ENODEV);
}

// ---- What the program wrote ----

TEST(FbsimRecords, PackedFramesLogOffsetsLengthsAndLandInMemory) {
    auto session = start(screen(8, 4));
    ASSERT_TRUE(session);
    ASSERT_EQ(device_life(2), "");
    const std::vector<LogEntry> log = fbsim_read_log(*session);
    // A "frame" entry follows the write that completes the visible area, here 8 * 4 * 4 = 128
    // bytes in one piece. The closing entries belong to the repaint: open, query, one put, close.
    EXPECT_EQ(ops(log), (std::vector<std::string>{"open", "get_vscreeninfo", "get_fscreeninfo",
                                                  "close", "fopen", "fseek", "fwrite", "frame",
                                                  "fseek", "fwrite", "frame", "fclose", "open",
                                                  "get_vscreeninfo", "put_vscreeninfo", "close"}));
    for (const LogEntry &write : log_select(log, "fwrite")) {
        EXPECT_EQ(log_number(write, "offset"), 0);
        EXPECT_EQ(log_number(write, "length"), 8 * 4 * 4);
        EXPECT_EQ(log_number(write, "written"), 8 * 4 * 4);
    }
    // The second entry must carry number 2, so frames are numbered from 1.
    EXPECT_EQ(log_number(log_select(log, "frame")[1], "n"), 2);
    const Frame frame = fbsim_read_frame(*session);
    ASSERT_EQ(frame.pixels.size(), 32u);
    // Twice 0x00102030: the second frame has replaced the first.
    for (uint32_t pixel : frame.pixels)
        EXPECT_EQ(pixel, 0x00204060u);
}

TEST(FbsimRecords, RowByRowFramesOnAPaddedPannedDevice) {
    // Lines of 40 bytes hold 10 pixels, of which 4 are visible after 2 skipped ones, and one line
    // lies above the window.
    FbConfig config = screen(4, 3);
    config.line_length = 40;
    config.xoffset = 2;
    config.yoffset = 1;
    auto session = start(config);
    ASSERT_TRUE(session);
    ASSERT_EQ(device_life(2), "");
    const std::vector<LogEntry> log = fbsim_read_log(*session);
    const std::vector<LogEntry> seeks = log_select(log, "fseek");
    // Two frames of three rows, with one seek for each row.
    ASSERT_EQ(seeks.size(), 6u);
    const long long rows[] = {48, 88, 128};
    for (size_t i = 0; i < seeks.size(); ++i) {
        EXPECT_EQ(log_number(seeks[i], "pos"), rows[i % 3]);
        // Seeks 0 to 2 belong to frame 1 and seeks 3 to 5 to frame 2, which begins when the
        // position falls back from 128 to 48.
        EXPECT_EQ(log_number(seeks[i], "frame"), static_cast<long long>(i / 3 + 1));
    }
    EXPECT_EQ(log_count(log, "frame"), 2u);
    const Frame frame = fbsim_read_frame(*session);
    EXPECT_EQ(frame.xres, 4u);
    EXPECT_EQ(frame.yres, 3u);
    for (uint32_t pixel : frame.pixels)
        EXPECT_EQ(pixel, 0x00204060u);
    const std::vector<uint8_t> memory = fbsim_read_memory(session->dir.path);
    // One skipped line and three visible ones: 4 * 40 bytes.
    ASSERT_EQ(memory.size(), 160u);
    size_t painted = 0;
    for (uint8_t byte : memory)
        painted += byte != 0 ? 1 : 0;
    // The colour 0x00204060 has three nonzero bytes, so 12 pixels give 36; a larger count would
    // mean that padding or skipped pixels were painted.
    EXPECT_EQ(painted, 4u * 3 * 3) << "nothing outside the visible window";
}

TEST(FbsimRecords, PutsAreLoggedAndChangeTheScreen) {
    auto session = start(screen(8, 4));
    ASSERT_TRUE(session);
    const int fd = open("/dev/fb0", O_RDWR);
    fb_var_screeninfo var{};
    ASSERT_EQ(ioctl(fd, FBIOGET_VSCREENINFO, &var), 0);
    var.transp.msb_right ^= 1;
    EXPECT_EQ(ioctl(fd, FBIOPUT_VSCREENINFO, &var), 0);
    // This query also becomes the information that the next put is compared with, which matters
    // for the expected values below.
    EXPECT_EQ(read_var().transp.msb_right, 1u) << "a get returns what was put";
    var.transp.msb_right ^= 1;
    EXPECT_EQ(ioctl(fd, FBIOPUT_VSCREENINFO, &var), 0);
    var.xres = 6;
    EXPECT_EQ(ioctl(fd, FBIOPUT_VSCREENINFO, &var), 0);
    close(fd);

    const std::vector<LogEntry> puts = log_select(fbsim_read_log(*session), "put_vscreeninfo");
    ASSERT_EQ(puts.size(), 3u);
    // Columns are transp_msb_right, same_as_read and same_but_msb_right. The second put restores
    // the first value, yet read_var has meanwhile read a 1, so it still counts as different in the
    // flag alone. The third also changes xres and matches in neither way.
    const long long expected[3][3] = {{1, 0, 1}, {0, 0, 1}, {0, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log_number(puts[i], "transp_msb_right"), expected[i][0]) << i;
        EXPECT_EQ(log_number(puts[i], "same_as_read"), expected[i][1]) << i;
        EXPECT_EQ(log_number(puts[i], "same_but_msb_right"), expected[i][2]) << i;
    }
    // A put changes the simulated screen itself, so both later queries and the reading of frames
    // use the new width.
    EXPECT_EQ(read_var().xres, 6u);
    EXPECT_EQ(fbsim_read_frame(*session).xres, 6u);
}

TEST(FbsimRecords, TheRepaintSequencePutsTheReadInformationBack) {
    auto session = start(screen(8, 4));
    ASSERT_TRUE(session);
    const int fd = open("/dev/fb0", O_RDWR);
    fb_var_screeninfo var{};
    ioctl(fd, FBIOGET_VSCREENINFO, &var);
    // No query comes between the two puts, so the second flip returns to exactly what was read and
    // same_as_read becomes 1.
    var.transp.msb_right ^= 1;
    ioctl(fd, FBIOPUT_VSCREENINFO, &var);
    var.transp.msb_right ^= 1;
    ioctl(fd, FBIOPUT_VSCREENINFO, &var);
    close(fd);
    const std::vector<LogEntry> puts = log_select(fbsim_read_log(*session), "put_vscreeninfo");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(log_number(puts[1], "same_as_read"), 1);
    EXPECT_EQ(read_var().transp.msb_right, 0u);
}

// ---- Virtual terminal ----

TEST(FbsimVt, Descriptor0LooksLikeTheConfiguredTerminal) {
    FbConfig config;
    // Terminal 3 is expected as character device 4:3, the numbers Linux gives to tty3.
    config.vt = 3;
    config.active_vt = 3;
    auto session = start(config);
    ASSERT_TRUE(session);
    struct stat info {};
    ASSERT_EQ(fstat(0, &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(major(info.st_rdev), 4u);
    EXPECT_EQ(minor(info.st_rdev), 3u);
    // A program may ask through statx as well as fstat, so both must tell the same story.
    struct statx extended {};
    ASSERT_EQ(statx(0, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended), 0);
    EXPECT_EQ(extended.stx_rdev_major, 4u);
    EXPECT_EQ(extended.stx_rdev_minor, 3u);
    ASSERT_EQ(fstat(1, &info), 0);
    EXPECT_FALSE(S_ISCHR(info.st_mode) && major(info.st_rdev) == 4) << "only descriptor 0";
    // The two questions about descriptor 0 are logged under the same name; the one about
    // descriptor 1 passes through without an entry.
    EXPECT_EQ(log_count(fbsim_read_log(*session), "fstat"), 2u);
}

TEST(FbsimVt, GetStateReadsTheActiveTerminalEachTime) {
    FbConfig config;
    config.vt = 2;
    // The number counts queries of the active terminal, so the first three are answered from the
    // session's file.
    config.faults = "vt:4";
    auto session = start(config);
    ASSERT_TRUE(session);
    // Folds both outcomes into one number: the active terminal if the call succeeds, otherwise the
    // negated errno.
    auto active = [] {
        vt_stat state{};
        return ioctl(0, VT_GETSTATE, &state) == 0 ? int{state.v_active} : -errno;
    };
    // No active terminal was configured, so it starts out as the program's own.
    EXPECT_EQ(active(), 2);
    fbsim_set_active_vt(session->dir.path, 5);
    EXPECT_EQ(active(), 5);
    // Text that is no number makes the query fail with EIO. It still counts as the third call,
    // which puts the fault on the next one.
    fbsim_set_active_vt_text(session->dir.path, "none\n");
    EXPECT_EQ(active(), -EIO);
    fbsim_set_active_vt(session->dir.path, 2);
    EXPECT_EQ(active(), -EINVAL) << "the fourth call meets the fault";
    const std::vector<LogEntry> calls = log_select(fbsim_read_log(*session), "vt_getstate");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(log_number(calls[1], "active"), 5);
    // Unreadable text is logged as a fault just like the injected one.
    EXPECT_TRUE(calls[2].fault);
    EXPECT_TRUE(calls[3].fault);
}

TEST(FbsimVt, NoTerminalConfiguredPassesThrough) {
    auto session = start(FbConfig{});
    ASSERT_TRUE(session);
    struct stat real {};
    ASSERT_EQ(fstat(0, &real), 0);
    EXPECT_FALSE(S_ISCHR(real.st_mode) && major(real.st_rdev) == 4);
    vt_stat state{};
    // Without a configured terminal the request reaches the real descriptor 0, and the empty log
    // below shows that it was not handled here.
    EXPECT_NE(ioctl(0, VT_GETSTATE, &state), 0);
    EXPECT_EQ(fbsim_read_log(*session).size(), 0u);
}

// ---- Positioned writes, the reported line length, the terminal ----

// One pwritev per frame of a panned device, rows and gaps: the frame is complete once its
// visible bytes are written; the faults fail the positioning or cut the write in half.
TEST(FbsimRecords, PositionedWritesMakeFramesAndTakeTheirFaults) {
    for (const char *faults : {"", "seek:2", "write:2"}) {
        SCOPED_TRACE(faults);
        FbConfig config = screen(4, 3);
        config.line_length = 40;
        config.yoffset = 1;
        config.faults = faults;
        auto session = start(config);
        ASSERT_TRUE(session);
        const int fd = open("/dev/fb0", O_RDWR);
        ASSERT_GE(fd, 0);
        std::vector<uint32_t> rows(12, 0x00112233u);
        // A visible row takes 16 of the 40 bytes in a line, which leaves 24 to bridge before the
        // next row.
        const std::vector<uint8_t> gap(40 - 16, 0);
        std::vector<iovec> parts;
        for (int row = 0; row < 3; ++row) {
            // Gaps lie between rows only, so the list is row, gap, row, gap, row. The cast is
            // needed because iovec has no const pointer, although pwritev only reads the data.
            if (row > 0)
                parts.push_back({const_cast<uint8_t *>(gap.data()), gap.size()});
            parts.push_back({&rows[row * 4], 16});
        }
        // Two full lines and the visible part of the third: 96 bytes, written from offset 40
        // because one line lies above the window.
        const ssize_t length = 2 * 40 + 16;
        EXPECT_EQ(pwritev(fd, parts.data(), static_cast<int>(parts.size()), 40), length);
        errno = 0;
        const ssize_t second = pwritev(fd, parts.data(), static_cast<int>(parts.size()), 40);
        const std::string f = faults;
        // A seek fault fails the whole call with ESPIPE, as for a descriptor that cannot be
        // positioned; a write fault lets 48 of the 96 bytes through.
        EXPECT_EQ(second, f == "seek:2" ? -1 : f == "write:2" ? length / 2 : length);
        if (f == "seek:2") {
            EXPECT_EQ(errno, ESPIPE);
        }
        const std::vector<LogEntry> log = fbsim_read_log(*session);
        EXPECT_EQ(log_count(log, "pwritev"), 2u);
        // The 48 bytes of a cut write hold the first row, the gap and 8 bytes of the second row.
        // That is 24 of 48 visible bytes, so the frame never completes and gets no entry.
        EXPECT_EQ(log_count(log, "frame"), f.empty() ? 2u : 1u);
        // A pwrite at the same place is a frame of its own, which the fault hits too.
        EXPECT_EQ(pwrite(fd, rows.data(), 16, 40), f.empty() ? 16 : f == "seek:2" ? -1 : 8);
        // Frames are numbered when they begin, so an unfinished or failed second frame still uses
        // up its number.
        EXPECT_EQ(log_number(log_select(fbsim_read_log(*session), "pwrite")[0], "frame"), 3);
        close(fd);
    }
}

TEST(FbsimRecords, ReportedLineLengthLeavesTheMemoryPacked) {
    FbConfig config = screen(8, 4);
    // Zero is a real setting here and not a sign for the default: the program is told 0 while
    // memory keeps 8 * 4 * 4 bytes.
    config.reported_line_length = 0;
    auto session = start(config);
    ASSERT_TRUE(session);
    EXPECT_EQ(read_fix().line_length, 0u);
    EXPECT_EQ(fbsim_read_memory(session->dir.path).size(), 8u * 4 * 4);
}

// The stand-in's own files never take a standard descriptor that the program has closed.
TEST(FbsimRecords, OwnFilesStayAboveTheStandardDescriptors) {
    // Keeps a copy of standard output, which is needed to bring it back.
    const int saved = dup(1);
    ASSERT_GE(saved, 0);
    // An open returns the lowest free number, so a file opened carelessly during the start would
    // now land on 1.
    close(1);
    auto session = start(screen(8, 4));
    // Noted without asserting, because standard output has to be restored before a failure is
    // reported or the test is left early.
    const bool closed = fcntl(1, F_GETFD) == -1;
    dup2(saved, 1);
    close(saved);
    ASSERT_TRUE(session);
    EXPECT_TRUE(closed);
}

TEST(FbsimTerminal, RaisesAtTheChosenSwitchAndReadsNothingWhenAsked) {
    // Static, because a lambda used as a signal handler cannot capture, and volatile sig_atomic_t,
    // because a handler may write no ordinary variable safely.
    static volatile sig_atomic_t raised_at = 0;
    static volatile sig_atomic_t switches = 0;
    FbConfig config;
    // Raises the signal right after the second switch; the third switch is the one that fails.
    config.raise = "after:2:" + std::to_string(SIGUSR1);
    config.empty_reads = 1;
    config.faults = "tcsetattr:3";
    auto session = start(config);
    ASSERT_TRUE(session);
    struct sigaction action {};
    action.sa_handler = [](int) { raised_at = switches; };
    struct sigaction old {};
    // The handler must be in place before the first switch, since SIGUSR1 ends the process by
    // default.
    sigaction(SIGUSR1, &action, &old);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int saved_stdin = dup(0);
    // A pipe becomes standard input, so the reads below do not depend on how the test was
    // launched.
    dup2(ends[0], 0);
    termios settings{};
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY);
    // Without a terminal the real call fails on the pipe, but the switch is still counted and the
    // signal still raised. That is why only the third result is checked.
    const bool have_terminal = terminal >= 0 && tcgetattr(terminal, &settings) == 0;
    for (int n = 1; n <= 3; ++n) {
        // Set before the call, so the handler sees the number of the switch in progress.
        switches = n;
        const int result = tcsetattr(have_terminal ? terminal : 0, TCSANOW, &settings);
        if (n == 3) {
            EXPECT_EQ(result, -1) << "the third switch fails";
        }
    }
    // raise runs the handler before it returns, so the value is final once the loop ends.
    EXPECT_EQ(raised_at, 2);
    // The byte is waiting before either read, so the real read cannot block and the empty first
    // read must be the simulated one.
    ASSERT_EQ(write(ends[1], "k", 1), 1);
    char byte = 0;
    EXPECT_EQ(read(0, &byte, 1), 0) << "the first read finds nothing";
    // The empty read consumed nothing, so the byte is still there.
    EXPECT_EQ(read(0, &byte, 1), 1);
    EXPECT_EQ(byte, 'k');
    dup2(saved_stdin, 0);
    close(saved_stdin);
    close(ends[0]);
    close(ends[1]);
    if (terminal >= 0)
        close(terminal);
    sigaction(SIGUSR1, &old, nullptr);
    const std::vector<LogEntry> log = fbsim_read_log(*session);
    EXPECT_EQ(log_count(log, "raise"), 1u);
    EXPECT_EQ(log_count(log, "stdin_read"), 1u);
    // A switch is logged under this name only when it is made to fail, so two successful ones
    // leave no entry.
    EXPECT_EQ(log_count(log, "tcsetattr"), 1u);
}

// ---- Input file faults ----

// Steps 2 to 6 of the viewer's load: the step that failed, or "".
std::string measure_and_read(FILE *file, off_t &size) {
    if (fseeko(file, 0, SEEK_END) != 0)
        return "seek_end";
    // The size goes out through the reference, so load can report it after the file is closed.
    size = ftello(file);
    if (size < 0)
        return "tell";
    if (fseeko(file, 0, SEEK_SET) != 0)
        return "seek_start";
    std::vector<char> bytes(static_cast<size_t>(size));
    // One-byte items turn the read fault into 9 bytes out of 10.
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return "read";
    return "";
}

// The load sequence of the viewer: the steps that failed, or "size N".
std::string load(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "fopen";
    off_t size = -1;
    std::string result = measure_and_read(file, size);
    // The file is closed after a failed step too, and a second failure is appended, which gives
    // "tell+fclose" when both are injected.
    if (std::fclose(file) != 0)
        result += result.empty() ? "fclose" : "+fclose";
    return result.empty() ? "size " + std::to_string(size) : result;
}

TEST(FbsimInput, EachInputFaultFailsItsStep) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "size 10"},
        {"fopen", "fopen"},
        {"seek_end", "seek_end"},
        {"tell", "tell"},
        {"seek_start", "seek_start"},
        {"read", "read"},
        {"fclose", "fclose"},
        {"tell,fclose", "tell+fclose"},
    };
    for (const auto &[faults, outcome] : cases) {
        SCOPED_TRACE(faults);
        TempDir files;
        const std::string path = files.path + "/data.bin";
        // The temporary stream closes at the end of the statement, so the ten bytes are on disk
        // before the input is measured.
        std::ofstream(path) << "0123456789";
        FbConfig config;
        config.input = path;
        config.input_faults = faults;
        auto session = start(config);
        ASSERT_TRUE(session);
        EXPECT_EQ(load(path), outcome);
        // This path does not exist, so the real fopen fails. The single input_fopen entry below
        // proves that the attempt was not taken for the input.
        EXPECT_EQ(load(path + "x"), "fopen") << "other files are not touched";
        const std::vector<LogEntry> log = fbsim_read_log(*session);
        EXPECT_EQ(log_count(log, "input_fopen"), 1u);
        // The outcome tells how many faults to expect: a plus sign joins two failed steps, and a
        // case without faults has none.
        EXPECT_EQ(faulted_ops(log).size(), faults.empty()                           ? 0u
                                           : outcome.find('+') == std::string::npos ? 1u
                                                                                    : 2u);
    }
}

// The input opened as a descriptor and made a stream, as the viewer opens it.
TEST(FbsimInput, DescriptorOpenedInputIsWatchedToo) {
    TempDir files;
    const std::string path = files.path + "/data.bin";
    std::ofstream(path) << "0123456789";
    FbConfig config;
    config.input = path;
    config.input_faults = "read";
    auto session = start(config);
    ASSERT_TRUE(session);
    // The open is recognized by its path, and fdopen then passes the watch from the descriptor to
    // the stream.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    FILE *file = fdopen(fd, "rb");
    ASSERT_NE(file, nullptr);
    char bytes[10];
    EXPECT_EQ(std::fread(bytes, 1, 10, file), 9u);
    EXPECT_EQ(std::fclose(file), 0);
    const std::vector<LogEntry> log = fbsim_read_log(*session);
    // The opening is logged as input_open, and closing the stream leaves one entry, with none for
    // the descriptor beneath it.
    EXPECT_EQ(ops(log), (std::vector<std::string>{"input_open", "input_fdopen", "input_read fault",
                                                  "input_fclose"}));
    // The fault named fopen covers opening by descriptor as well, with the same EACCES.
    config.input_faults = "fopen";
    session = start(config);
    errno = 0;
    EXPECT_EQ(open(path.c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, EACCES);
}

TEST(FbsimInput, TheReportedSizeCanBeChosen) {
    TempDir files;
    const std::string path = files.path + "/data.bin";
    std::ofstream(path) << "0123456789";
    FbConfig config;
    config.input = path;
    // This is 4 GiB plus 16, so a position cut to 32 bits would show up as 16.
    config.input_size = 0x100000010ull;
    auto session = start(config);
    ASSERT_TRUE(session);
    FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ftello(file), 0) << "only the position at the end is replaced";
    ASSERT_EQ(fseeko(file, 0, SEEK_END), 0);
    EXPECT_EQ(ftello(file), 0x100000010ll);
    ASSERT_EQ(fseeko(file, 0, SEEK_SET), 0);
    char bytes[20];
    // The chosen size changes what is reported and not the content: a request for 20 bytes still
    // ends after the real 10.
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 10u);
    EXPECT_EQ(std::fclose(file), 0);
}

// ---- Everything else passes through ----

TEST(FbsimPassThrough, OtherFilesAndAnUnconfiguredStandInAreUntouched) {
    {
        // The session ends with this block, so the checks after it run without a configuration.
        auto session = start(screen(8, 4));
        ASSERT_TRUE(session);
        TempDir files;
        const std::string path = files.path + "/plain";
        FILE *stream = std::fopen(path.c_str(), "w+b");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(std::fwrite("abc", 1, 3, stream), 3u);
        // C requires a positioning call between writing and reading on the same stream.
        EXPECT_EQ(std::fseek(stream, 0, SEEK_SET), 0);
        char bytes[3];
        EXPECT_EQ(std::fread(bytes, 1, 3, stream), 3u);
        EXPECT_EQ(std::fclose(stream), 0);
        const int fd = open(path.c_str(), O_RDONLY);
        fb_var_screeninfo var{};
        // A regular file knows no such request; success would mean that the call was answered as
        // if for the device.
        EXPECT_NE(ioctl(fd, FBIOGET_VSCREENINFO, &var), 0);
        EXPECT_EQ(close(fd), 0);
        EXPECT_EQ(fbsim_read_log(*session).size(), 0u);
    }
    // Without a session the path leads to the real device, whose presence would make the expected
    // ENOENT wrong.
    if (access("/dev/fb0", F_OK) == 0)
        GTEST_SKIP() << "this machine has a framebuffer of its own";
    errno = 0;
    EXPECT_EQ(open("/dev/fb0", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
