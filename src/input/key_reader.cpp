#include "input/key_reader.h"

#include <cstdio>
#include <mutex>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include "input/key_commands.h"
#include "input/key_decode.h"

namespace {

// One keystroke is expected to arrive whole in one read; the longest known is 4 bytes.
constexpr size_t READ_BUFFER_SIZE = 4;

bool quit_requested(const KeyReaderArgs &args) {
    const std::lock_guard<std::mutex> lock(view_mutex);
    return args.quit == 1;
}

// Sleeps until stdin has input: no timeout, so no polling between keystrokes.
bool wait_for_input() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    return select(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr) > 0;
}

// A read of no bytes is the end of input only on a terminal that has hung up (or that is
// gone): poll then reports the hang-up. Otherwise the queue was emptied between the wait
// and the read, as a Ctrl-Z's flush of the input does, and the next wait sleeps again.
bool input_has_ended() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) < 0)
        return true;
    return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A hung-up terminal reads as end of input, which select reports as readable for ever:
// it ends the reader like a failed read instead of spinning on it.
void post_read_failure(KeyReaderArgs &args) {
    std::puts("pixgrub: Failed to read from stdin");
    (void)std::fflush(stdout);
    const std::lock_guard<std::mutex> lock(view_mutex);
    args.status = ERR_REPORTED;
}

// The key's change, its clamps and its pending redraw reach the main loop together.
void dispatch(KeyReaderArgs &args, uint8_t key) {
    const std::lock_guard<std::mutex> lock(view_mutex);
    handle_key(key, args.offset, args.bit, args.width, args.format, args.zoom, args.mode,
               args.redraw, args.quit, args.info_hidden, args.hex_display, args.file_size);
}

} // namespace

void key_reader(KeyReaderArgs &args) {
    uint8_t bytes[READ_BUFFER_SIZE];
    while (!quit_requested(args)) {
        if (!wait_for_input())
            continue;
        const ssize_t count = read(STDIN_FILENO, bytes, READ_BUFFER_SIZE);
        if (count == 0 && !input_has_ended())
            continue;
        if (count <= 0) {
            post_read_failure(args);
            return;
        }
        dispatch(args, decode_key(bytes, static_cast<size_t>(count)));
    }
}
