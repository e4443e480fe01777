// The terminal as the program sees it: a signal raised at a chosen switch of its settings,
// and reads of descriptor 0 that find nothing although select said there was input.
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "support/fbsim_state.h"

using namespace fbsim;

namespace {

// The signal is raised outside the lock, in the thread that switches the terminal.
bool raise_now(RaiseWhen when) {
    ensure_loaded();
    if (state.config.raise_when != when)
        return false;
    Locked locked;
    const uint32_t n = when == RAISE_BEFORE ? ++state.tcsetattrs : state.tcsetattrs;
    if (n != state.config.raise_at)
        return false;
    log_line("raise tcsetattr=%u when=%s signal=%d", n, when == RAISE_BEFORE ? "before" : "after",
             state.config.raise_signal);
    return true;
}

} // namespace

extern "C" {

int tcsetattr(int fd, int action, const termios *settings) {
    if (raise_now(RAISE_BEFORE))
        raise(state.config.raise_signal);
    if (state.config.raise_when == RAISE_AFTER) {
        Locked locked;
        ++state.tcsetattrs;
    }
    const int result = FBSIM_REAL(TcsetattrFn, tcsetattr)(fd, action, settings);
    const int error = errno;
    if (raise_now(RAISE_AFTER))
        raise(state.config.raise_signal);
    errno = error;
    return result;
}

ssize_t read(int fd, void *data, size_t length) {
    if (fd == 0 && state.config.empty_reads > 0) {
        Locked locked;
        if (state.stdin_reads < state.config.empty_reads) {
            ++state.stdin_reads;
            log_line("stdin_read n=%u empty", state.stdin_reads);
            return 0;
        }
    }
    return FBSIM_REAL(ReadFn, read)(fd, data, length);
}

} // extern "C"
