// pixgrub: shows the bytes of a file as pixels on the Linux framebuffer console.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <thread>

#include "app/file_load.h"
#include "app/main_loop.h"
#include "app/status.h"
#include "app/view_state.h"
#include "display/console_signals.h"
#include "display/framebuffer.h"
#include "display/terminal.h"
#include "display/vt.h"
#include "input/key_reader.h"

namespace {

// The key reader is never joined and may still be running while the process exits, so
// everything it touches has static storage.
ViewState view;
KeyReaderArgs reader_args = key_reader_args(view, 0);

// Every path out ends with the same tail: report the final status, exit with it.
int finish(Status status, const char *file_arg) {
    if (status != ERR_NONE)
        report_status(status, file_arg);
    return static_cast<int>(status);
}

// The handlers run on the main thread only, so the reader thread starts with the
// signals blocked and keeps them so.
bool start_key_reader(uint32_t file_size) {
    reader_args.file_size = file_size;
    console_signals_block();
    bool started = true;
    try {
        std::thread(key_reader, std::ref(reader_args)).detach();
    } catch (const std::system_error &) {
        started = false;
    }
    console_signals_unblock();
    return started;
}

// From a loaded file to the end of the run.
Status run_viewer(const uint8_t *file_image, uint32_t file_size) {
    uint32_t *back_buffer = nullptr;
    ScreenInfo screen{};
    Status status = fb_open(back_buffer, screen.xres, screen.yres, screen.depth, true);
    if (status != ERR_NONE) {
        fb_close(back_buffer, true);
        return status;
    }
    // Installed first, so that no signal can end the run between the switch of the
    // terminal and the handlers that put it back.
    console_signals_install();
    status = term_raw_on();
    if (status != ERR_NONE) {
        fb_close(back_buffer, true);
        return status;
    }
    vt_init();
    view = initial_view_state();
    if (start_key_reader(file_size)) {
        status = main_loop(view, FrameTarget{file_image, file_size, back_buffer, screen});
    } else {
        std::puts("pixgrub: Could not start the key reader");
        status = ERR_REPORTED;
    }
    fb_close(back_buffer, true);
    term_restore();
    return status;
}

// A standard descriptor that was closed at start stays unusable, but is held by
// /dev/null opened for reading only: otherwise the input file or the framebuffer would
// get its number, and the cursor sequence and the messages would be written into them.
void reserve_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            (void)open("/dev/null", O_RDONLY);
    }
}

} // namespace

int main(int argc, char **argv) {
    reserve_standard_descriptors();
    uint32_t *no_buffer = nullptr;
    if (argc < 2) {
        fb_close(no_buffer, true);
        return finish(ERR_USAGE, nullptr);
    }
    const char *file_arg = argv[1];
    uint8_t *file_image = nullptr;
    uint32_t file_size = 0;
    Status status = load_file(file_arg, file_image, file_size);
    if (status != ERR_NONE) {
        fb_close(no_buffer, true);
        return finish(status, file_arg);
    }
    status = run_viewer(file_image, file_size);
    std::free(file_image);
    return finish(status, file_arg);
}
