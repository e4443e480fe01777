// The framebuffer device through the stand-in: probe, frame placement, faults, release.
#include <cstdio>
#include <gtest/gtest.h>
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
    uint32_t line_length;
    uint32_t xoffset;
    uint32_t yoffset;
    const char *faults;
    bool packed;
};

// Packed devices take one block from byte 0; padded or panned ones a write per row at
// its place; without the fixed information the frame goes packed.
TEST_F(Framebuffer, WritesEachRowWhereTheDeviceShowsIt) {
    const PlacementCase cases[] = {
        {"packed", 0, 0, 0, "", true},
        {"padded lines", 24 * 4 + 64, 0, 0, "", false},
        {"panned down", 0, 0, 10, "", false},
        {"panned right and down", 40 * 4, 8, 3, "", false},
        {"no fixed information", 24 * 4 + 64, 0, 0, "fscreeninfo", true},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        FbConfig config = screen(24, 6);
        config.line_length = c.line_length;
        config.xoffset = c.xoffset;
        config.yoffset = c.yoffset;
        config.faults = c.faults;
        start(config);
        ASSERT_EQ(open_device(), ERR_NONE);
        fill_pattern(dev);
        ASSERT_EQ(flush(), ERR_NONE);
        ASSERT_EQ(flush(), ERR_NONE);
        const auto writes = log_select(log(), "fwrite");
        const auto seeks = log_select(log(), "fseek");
        if (c.packed) {
            ASSERT_EQ(writes.size(), 2u);
            for (const LogEntry &w : writes) {
                EXPECT_EQ(log_number(w, "offset"), 0);
                EXPECT_EQ(log_number(w, "length"), 24 * 6 * 4);
            }
        } else {
            ASSERT_EQ(writes.size(), 2u * 6);
            const Frame frame = fbsim_read_frame(*session);
            const long long line = c.line_length ? c.line_length : frame.xres * 4;
            for (uint32_t row = 0; row < 6; ++row) {
                EXPECT_EQ(log_number(writes[row], "offset"),
                          (c.yoffset + row) * line + c.xoffset * 4);
                EXPECT_EQ(log_number(writes[row], "length"), 24 * 4);
            }
        }
        EXPECT_EQ(seeks.size(), writes.size());
        if (!c.packed || c.faults[0] == '\0') {
            const Frame frame = fbsim_read_frame(*session);
            ASSERT_EQ(frame.pixels.size(), 24u * 6);
            EXPECT_EQ(frame.pixels, std::vector<uint32_t>(dev.buffer, dev.buffer + 24 * 6));
        }
        EXPECT_EQ(close_device(), ERR_NONE);
    }
}

TEST_F(Framebuffer, UnacceptedDeviceWritesEmptyFrames) {
    start(screen(16, 8, "rgb565"));
    ASSERT_EQ(open_device(), ERR_NONE);
    ASSERT_EQ(dev.depth, 0);
    ASSERT_EQ(flush(), ERR_NONE);
    for (const LogEntry &w : log_select(log(), "fwrite"))
        EXPECT_EQ(log_number(w, "length"), 0);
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

TEST_F(Framebuffer, FlushFailuresSayWhich) {
    const std::pair<const char *, const char *> cases[] = {
        {"seek:2", "pixgrub: Could not move to the top of /dev/fb0\n"},
        {"write:2", "pixgrub: Could not write to /dev/fb0\n"},
    };
    for (const auto &[fault, message] : cases) {
        SCOPED_TRACE(fault);
        FbConfig config = screen(16, 8);
        config.faults = fault;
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
