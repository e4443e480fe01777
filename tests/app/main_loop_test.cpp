// Passes of the main loop on the stand-in device: pending redraws, leaving, failures,
// and sharing the framebuffer with other virtual terminals.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/main_loop.h"
#include "app/view_state.h"
#include "display/console_signals.h"
#include "display/framebuffer.h"
#include "display/vt.h"
#include "input/key_codes.h"
#include "input/key_commands.h"
#include "support/fbsim_client.h"

namespace {

class MainLoop : public ::testing::Test {
  protected:
    void start(FbConfig config, uint32_t file_size = 4096) {
        if (config.xres == 0) {
            config.xres = 480;
            config.yres = 320;
        }
        fb_close(target.back_buffer, false);
        session.reset(); // the old session unconfigures the stand-in as it ends
        session = fbsim_start(config);
        ASSERT_TRUE(session) << "run with the stand-in preloaded (ctest does)";
        image.assign(file_size, 0x5a);
        target.file_image = image.data();
        target.file_size = file_size;
        ASSERT_EQ(fb_open(target.back_buffer, target.screen.xres, target.screen.yres,
                          target.screen.depth, true),
                  ERR_NONE);
        vt_init();
        view = initial_view_state();
    }
    void TearDown() override { fb_close(target.back_buffer, false); }

    PassResult pass() { return main_loop_pass(view, target); }
    size_t frames_written() const { return log_count(fbsim_read_log(*session), "frame"); }
    size_t repaints() const { return log_count(fbsim_read_log(*session), "put_vscreeninfo"); }

    void key(uint8_t code) {
        const std::lock_guard<std::mutex> lock(view_mutex);
        handle_key(code, view.offset, view.bit, view.width, view.format, view.zoom, view.mode,
                   view.redraw, view.quit, view.info_hidden, view.hex_display, target.file_size);
    }

    std::unique_ptr<FbsimSession> session;
    std::vector<uint8_t> image;
    FrameTarget target{};
    ViewState view{};
};

// Each pass draws at most once and consumes one pending redraw, however many wait; the
// frame goes to the device on every pass.
TEST_F(MainLoop, OnePendingRedrawPerPass) {
    start({});
    key('l');
    key('l');
    ASSERT_EQ(view.redraw, 3);
    const bool expected_drew[] = {true, true, true, false, false};
    for (size_t i = 0; i < std::size(expected_drew); ++i) {
        SCOPED_TRACE(i);
        const PassResult result = pass();
        EXPECT_FALSE(result.leave);
        EXPECT_EQ(result.drew, expected_drew[i]);
        EXPECT_EQ(frames_written(), i + 1);
    }
    EXPECT_EQ(view.redraw, 0);
}

TEST_F(MainLoop, LeavesOnQuitOrPostedStatus) {
    start({});
    view.quit = 1;
    PassResult result = pass();
    EXPECT_TRUE(result.leave);
    EXPECT_EQ(result.status, ERR_NONE);
    EXPECT_EQ(frames_written(), 0u);

    view = initial_view_state();
    view.status = ERR_REPORTED;
    result = pass();
    EXPECT_TRUE(result.leave);
    EXPECT_EQ(result.status, ERR_REPORTED);
    EXPECT_EQ(frames_written(), 0u);
}

// A failing step ends the loop with its status and tells the key reader to stop.
TEST_F(MainLoop, FailingStepSetsQuit) {
    FbConfig unaccepted;
    unaccepted.layout = "bgr8888";
    start(unaccepted);
    PassResult result = pass();
    EXPECT_TRUE(result.leave);
    EXPECT_EQ(result.status, ERR_NO_CONVERTER);
    EXPECT_EQ(view.quit, 1);
    EXPECT_EQ(view.redraw, 1);
    EXPECT_EQ(frames_written(), 0u);

    FbConfig failing_write;
    failing_write.faults = "write:2";
    start(failing_write);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(pass().leave);
    result = pass();
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "pixgrub: Could not write to /dev/fb0\n");
    EXPECT_TRUE(result.leave);
    EXPECT_EQ(result.status, ERR_REPORTED);
    EXPECT_EQ(view.quit, 1);
}

// Keys handled on another thread while passes run: every redraw a key adds is drawn
// exactly once, none is lost and none invented. (Fewer keys than the count's ceiling of
// 255, so that even all of them between two passes are all counted.)
TEST_F(MainLoop, RedrawsSurviveKeysBetweenPasses) {
    start({}, 1 << 20);
    constexpr int KEYS = 200;
    std::atomic<bool> typing{true};
    std::thread typist([&] {
        std::mt19937 random(7);
        const uint8_t keys[] = {'l', 'h', KEY_DOWN, KEY_UP, 'L', 'p', 'x', 'v', '+'};
        for (int i = 0; i < KEYS; ++i) {
            key(keys[random() % std::size(keys)]);
            if (random() % 4 == 0)
                std::this_thread::yield();
        }
        typing = false;
    });
    int drawn = 0;
    for (;;) {
        const bool last_round = !typing;
        const PassResult result = pass();
        ASSERT_FALSE(result.leave);
        drawn += result.drew;
        if (last_round && !result.drew)
            break;
    }
    typist.join();
    EXPECT_EQ(drawn, KEYS + 1);
    EXPECT_EQ(view.redraw, 0);
}

// While another virtual terminal is on screen the device is left alone; the switch away
// repaints the console once, and the switch back brings the frame at the next pass.
TEST_F(MainLoop, LeavesOtherVirtualTerminalsAlone) {
    FbConfig config;
    config.vt = 2;
    config.active_vt = 2;
    start(config);
    ASSERT_FALSE(pass().leave);
    EXPECT_EQ(frames_written(), 1u);

    fbsim_set_active_vt(session->dir.path, 3);
    key('l');
    const PassResult away = pass();
    EXPECT_TRUE(away.drew);
    EXPECT_EQ(frames_written(), 1u);
    EXPECT_EQ(repaints(), 2u);
    ASSERT_FALSE(pass().leave);
    EXPECT_EQ(frames_written(), 1u);
    EXPECT_EQ(repaints(), 2u);

    fbsim_set_active_vt(session->dir.path, 2);
    ASSERT_FALSE(pass().leave);
    EXPECT_EQ(frames_written(), 2u);
    const Frame frame = fbsim_read_frame(*session);
    EXPECT_EQ(frame.pixels,
              std::vector<uint32_t>(target.back_buffer, target.back_buffer + 480 * 320));
}

// Where the console cannot say which terminal is active, every pass writes as before.
TEST_F(MainLoop, WritesWhenTheActiveTerminalIsUnknown) {
    FbConfig config;
    config.vt = 2;
    config.active_vt = 3;
    config.faults = "vt";
    start(config);
    ASSERT_FALSE(pass().leave);
    ASSERT_FALSE(pass().leave);
    EXPECT_EQ(frames_written(), 2u);
    EXPECT_EQ(repaints(), 0u);
}

// A resume after a stop asks for a redraw like a key does, with the same stop at 255:
// a wrap to 0 would leave the screen the shell drew over in place. The stop is raised in
// a child of its own session, where no job control can stop it, so the handler's resume
// path runs at once.
TEST_F(MainLoop, ResumeAtTheFullCountStillRedraws) {
    start({});
    view.redraw = UINT8_MAX;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        console_signals_install();
        raise(SIGTSTP);
        const PassResult result = pass();
        _exit(result.drew && view.redraw == UINT8_MAX - 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the resume's redraw was lost";
}

} // namespace
