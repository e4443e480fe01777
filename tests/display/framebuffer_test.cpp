// The framebuffer device through the stand-in: probe, frame placement, faults, release.
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "display/framebuffer.h"
#include "support/fbsim_client.h"

namespace {

struct Device {
    uint32_t *buffer = nullptr;
    uint32_t xres = 0;
    uint32_t yres = 0;
    uint16_t depth = 99;
};

class Framebuffer : public ::testing::Test {
  protected:
    void start(const FbConfig &config) {
        session.reset(); // the old session unconfigures the stand-in as it ends
        session = fbsim_start(config);
        ASSERT_TRUE(session) << "run with the stand-in preloaded (ctest does)";
    }
    // Runs one device operation with its messages captured in `output`.
    template <typename Operation> Status captured(Operation operation) {
        ::testing::internal::CaptureStdout();
        const Status status = operation();
        std::fflush(stdout);
        output = ::testing::internal::GetCapturedStdout();
        return status;
    }
    Status open_device() {
        return captured([&] { return fb_open(dev.buffer, dev.xres, dev.yres, dev.depth, true); });
    }
    Status close_device() {
        return captured([&] { return fb_close(dev.buffer, true); });
    }
    Status flush() {
        return captured([&] { return fb_flush(dev.buffer, dev.xres, dev.yres, dev.depth, true); });
    }
    void TearDown() override { fb_close(dev.buffer, false); }

    std::vector<LogEntry> log() const { return fbsim_read_log(*session); }

    std::unique_ptr<FbsimSession> session;
    Device dev;
    std::string output;
};

FbConfig screen(uint32_t xres, uint32_t yres, const std::string &layout = "xrgb8888") {
    FbConfig config;
    config.xres = xres;
    config.yres = yres;
    config.layout = layout;
    return config;
}

struct ProbeCase {
    const char *layout;
    const char *msb_right;
    uint16_t depth;
};

TEST_F(Framebuffer, AcceptsOnlyXrgb8888) {
    const ProbeCase cases[] = {
        {"xrgb8888", "", 32},     {"argb8888", "", 32},    {"bgr8888", "", 0},
        {"rgb888", "", 0},        {"rgb565", "", 0},       {"xrgb8888", "red", 0},
        {"xrgb8888", "green", 0}, {"xrgb8888", "blue", 0}, {"xrgb8888", "transp", 32},
    };
    for (const ProbeCase &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " msb_right=" + c.msb_right);
        FbConfig config = screen(40, 30, c.layout);
        config.msb_right = c.msb_right;
        start(config);
        ASSERT_EQ(open_device(), ERR_NONE);
        EXPECT_EQ(dev.xres, 40u);
        EXPECT_EQ(dev.yres, 30u);
        EXPECT_EQ(dev.depth, c.depth);
        ASSERT_NE(dev.buffer, nullptr);
        if (c.depth == 32) {
            EXPECT_EQ(std::vector<uint32_t>(dev.buffer, dev.buffer + 40 * 30),
                      std::vector<uint32_t>(40 * 30, 0u));
        }
        EXPECT_EQ(output, "");
        // The probe's descriptor is closed before the stream is opened.
        const auto entries = log();
        EXPECT_EQ(log_count(entries, "open"), 1u);
        EXPECT_EQ(log_count(entries, "close"), 1u);
        EXPECT_EQ(log_count(entries, "fopen"), 1u);
        EXPECT_EQ(close_device(), ERR_NONE);
    }
}

// A pattern that differs in every pixel, so a misplaced row shows.
void fill_pattern(const Device &dev) {
    for (uint32_t i = 0; i < dev.xres * dev.yres; ++i)
        dev.buffer[i] = 0x00010203u * (i + 1) ^ (i << 20);
}

struct PlacementCase {
    const char *name;
    uint32_t yres;
    uint32_t line_length;
    std::optional<uint32_t> reported_line_length;
    uint32_t xoffset;
    uint32_t yoffset;
    const char *faults;
    size_t writes_per_frame; // 0: one pwrite of the whole frame (at byte 0 unless panned)
};

// Each frame goes out in one system call: packed devices take one block from byte 0,
// padded or panned ones one pwritev of the rows at their places (the gaps between them
// filled with zeros), split only where IOV_MAX makes it. Without the fixed information,
// or with a line length that cannot hold a row, the frame goes packed.
TEST_F(Framebuffer, WritesEachRowWhereTheDeviceShowsIt) {
    const uint32_t row = 24 * 4;
    const PlacementCase cases[] = {
        {"packed", 6, 0, {}, 0, 0, "", 0},
        {"padded lines", 6, row + 64, {}, 0, 0, "", 1},
        {"panned down", 6, 0, {}, 0, 10, "", 0},
        {"panned right and down", 6, 40 * 4, {}, 8, 3, "", 1},
        {"no fixed information", 6, row + 64, {}, 0, 0, "fscreeninfo", 0},
        {"line length 0", 6, 0, 0u, 0, 0, "", 0},
        {"line length shorter than a row", 6, 0, row - 4, 0, 0, "", 0},
        {"512 padded rows: one call", 512, row + 8, {}, 0, 0, "", 1},
        {"513 padded rows: two calls", 513, row + 8, {}, 0, 0, "", 2},
        {"1200 panned rows: three calls", 1200, 0, {}, 2, 7, "", 3},
        {"1200 rows panned down: one block", 1200, 0, {}, 0, 7, "", 0},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        FbConfig config = screen(24, c.yres);
        config.line_length = c.line_length;
        config.reported_line_length = c.reported_line_length;
        config.xoffset = c.xoffset;
        config.yoffset = c.yoffset;
        config.faults = c.faults;
        start(config);
        ASSERT_EQ(open_device(), ERR_NONE);
        fill_pattern(dev);
        ASSERT_EQ(flush(), ERR_NONE);
        ASSERT_EQ(flush(), ERR_NONE);
        const auto entries = log();
        EXPECT_EQ(log_count(entries, "fseek") + log_count(entries, "fwrite"), 0u);
        // A padded device written packed (no fixed information) shows the rows askew.
        const bool shown = c.writes_per_frame != 0 || c.line_length == 0 || c.line_length == row;
        EXPECT_EQ(log_count(entries, "frame"), shown ? 2u : 0u);
        const uint64_t frame_bytes = uint64_t{24} * c.yres * 4;
        if (c.writes_per_frame == 0) {
            const auto writes = log_select(entries, "pwrite");
            ASSERT_EQ(writes.size(), 2u);
            EXPECT_EQ(log_count(entries, "pwritev"), 0u);
            const long long line = (24 + c.xoffset) * 4;
            for (const LogEntry &w : writes) {
                EXPECT_EQ(log_number(w, "offset"), c.yoffset * line);
                EXPECT_EQ(log_number(w, "length"), static_cast<long long>(frame_bytes));
            }
        } else {
            const auto writes = log_select(entries, "pwritev");
            ASSERT_EQ(writes.size(), 2 * c.writes_per_frame);
            EXPECT_EQ(log_count(entries, "pwrite"), 0u);
            const long long line = c.line_length ? c.line_length : (24 + c.xoffset) * 4;
            EXPECT_EQ(log_number(writes[0], "offset"), c.yoffset * line + c.xoffset * 4);
            long long spanned = 0;
            for (size_t i = 0; i < c.writes_per_frame; ++i) {
                EXPECT_LE(log_number(writes[i], "iovcnt"), 1024);
                spanned += log_number(writes[i], "length");
            }
            // Rows and the gaps between them: the last row ends the frame.
            EXPECT_EQ(spanned, static_cast<long long>((c.yres - 1) * line + 24 * 4 -
                                                      (c.writes_per_frame - 1) * (line - row)));
        }
        const Frame frame = fbsim_read_frame(*session);
        ASSERT_EQ(frame.pixels.size(), 24u * c.yres);
        if (shown) {
            EXPECT_EQ(frame.pixels, std::vector<uint32_t>(dev.buffer, dev.buffer + 24 * c.yres));
        }
        EXPECT_EQ(close_device(), ERR_NONE);
    }
}

TEST_F(Framebuffer, UnacceptedDeviceWritesEmptyFrames) {
    start(screen(16, 8, "rgb565"));
    ASSERT_EQ(open_device(), ERR_NONE);
    ASSERT_EQ(dev.depth, 0);
    ASSERT_EQ(flush(), ERR_NONE);
    const auto writes = log_select(log(), "pwrite");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(log_number(writes[0], "length"), 0);
}

struct OpenFault {
    const char *fault;
    const char *message;
    bool buffer_kept;
};

TEST_F(Framebuffer, OpenFailuresSayWhich) {
    const OpenFault cases[] = {
        {"open", "pixgrub: /dev/fb0 couldn't be opened\n", false},
        {"vscreeninfo", "pixgrub: ioctl failed on /dev/fb0\n", false},
        {"fopen", "pixgrub: /dev/fb0 could not be opened\n", true},
    };
    for (const OpenFault &c : cases) {
        SCOPED_TRACE(c.fault);
        FbConfig config = screen(16, 8);
        config.faults = c.fault;
        start(config);
        EXPECT_EQ(open_device(), ERR_REPORTED);
        EXPECT_EQ(output, c.message);
        EXPECT_EQ(dev.buffer != nullptr, c.buffer_kept);
        // Every descriptor opened was closed again.
        const auto entries = log();
        EXPECT_EQ(log_count(entries, "close"), log_count(entries, "open") - (c.fault[0] == 'o'));
        // The release frees the buffer and, with no stream, does not repaint.
        EXPECT_EQ(close_device(), ERR_NONE);
        EXPECT_EQ(dev.buffer, nullptr);
        EXPECT_EQ(log_count(log(), "put_vscreeninfo"), 0u);
    }
}

TEST_F(Framebuffer, BackBufferThatCannotBeAllocated) {
    start(screen(200000, 200000));
    EXPECT_EQ(open_device(), ERR_NO_MEMORY);
    EXPECT_EQ(output, "");
    EXPECT_EQ(dev.buffer, nullptr);
}

// A device that cannot be positioned and a short write each get their own message, on
// the packed and on the placed path, in the pass whose write failed.
TEST_F(Framebuffer, FlushFailuresSayWhich) {
    struct Case {
        const char *fault;
        uint32_t line_length;
        const char *message;
    };
    const Case cases[] = {
        {"seek:2", 0, "pixgrub: Could not move to the top of /dev/fb0\n"},
        {"write:2", 0, "pixgrub: Could not write to /dev/fb0\n"},
        {"seek:2", 16 * 4 + 32, "pixgrub: Could not move to the top of /dev/fb0\n"},
        {"write:2", 16 * 4 + 32, "pixgrub: Could not write to /dev/fb0\n"},
    };
    for (const auto &[fault, line_length, message] : cases) {
        SCOPED_TRACE(std::string(fault) + " line length " + std::to_string(line_length));
        FbConfig config = screen(16, 8);
        config.faults = fault;
        config.line_length = line_length;
        start(config);
        ASSERT_EQ(open_device(), ERR_NONE);
        EXPECT_EQ(flush(), ERR_NONE);
        EXPECT_EQ(flush(), ERR_REPORTED);
        EXPECT_EQ(output, message);
        EXPECT_EQ(close_device(), ERR_NONE);
    }
}

// The repaint changes one unused bit of the screen information and changes it back.
TEST_F(Framebuffer, CloseRepaintsTheConsoleWithTwoPuts) {
    start(screen(16, 8));
    ASSERT_EQ(open_device(), ERR_NONE);
    ASSERT_EQ(close_device(), ERR_NONE);
    EXPECT_EQ(dev.buffer, nullptr);
    const auto entries = log();
    const auto puts = log_select(entries, "put_vscreeninfo");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(log_number(puts[0], "transp_msb_right"), 1);
    EXPECT_EQ(log_number(puts[0], "same_but_msb_right"), 1);
    EXPECT_EQ(log_number(puts[1], "transp_msb_right"), 0);
    EXPECT_EQ(log_number(puts[1], "same_as_read"), 1);
    EXPECT_EQ(entries.back().op, "close");
    EXPECT_EQ(log_count(entries, "fclose"), 1u);
}

TEST_F(Framebuffer, CloseWithoutOpenTouchesNothing) {
    start(screen(16, 8));
    EXPECT_EQ(close_device(), ERR_NONE);
    EXPECT_TRUE(log().empty());
}

TEST_F(Framebuffer, FailedStreamCloseSkipsTheRepaint) {
    FbConfig config = screen(16, 8);
    config.faults = "fclose";
    start(config);
    ASSERT_EQ(open_device(), ERR_NONE);
    EXPECT_EQ(close_device(), ERR_REPORTED);
    EXPECT_EQ(output, "pixgrub: /dev/fb0 could not be closed\n");
    EXPECT_EQ(dev.buffer, nullptr);
    EXPECT_EQ(log_count(log(), "put_vscreeninfo"), 0u);
    // The stream is gone all the same: a second release does nothing.
    EXPECT_EQ(close_device(), ERR_NONE);
}

// Without the screen information the repaint writes nothing back.
TEST_F(Framebuffer, RepaintNeedsTheDeviceAndItsInformation) {
    for (const char *fault : {"repaint_open", "vscreeninfo:2"}) {
        SCOPED_TRACE(fault);
        FbConfig config = screen(16, 8);
        config.faults = fault;
        start(config);
        ASSERT_EQ(open_device(), ERR_NONE);
        EXPECT_EQ(close_device(), ERR_NONE);
        EXPECT_EQ(output, "");
        EXPECT_EQ(log_count(log(), "put_vscreeninfo"), 0u);
    }
}

} // namespace
