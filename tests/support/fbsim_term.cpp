// The terminal as the program sees it: a switch of its settings that fails or that has a
// signal raised right before or after it, and reads of descriptor 0 that find nothing
// although select said there was input.
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "support/fbsim_state.h"

using namespace fbsim;

namespace {

struct Switch {
    uint32_t n = 0;
    bool fails = false;
    bool raise_before = false;
    bool raise_after = false;
};

// Counts every tcsetattr of a configured process; decides what happens to this one.
Switch next_switch() {
    ensure_loaded();
    Switch s;
    if (!state.config.active)
        return s;
    Locked locked;
    s.n = ++state.tcsetattrs;
    s.fails = fault_hits(FAULT_TCSETATTR, s.n);
    const bool at = state.config.raise_at == s.n;
    s.raise_before = at && state.config.raise_when == RAISE_BEFORE;
    s.raise_after = at && state.config.raise_when == RAISE_AFTER;
    if (s.fails)
        log_line("tcsetattr n=%u fault", s.n);
    if (s.raise_before || s.raise_after)
        log_line("raise tcsetattr=%u when=%s signal=%d", s.n, s.raise_before ? "before" : "after",
                 state.config.raise_signal);
    return s;
}

} // namespace

extern "C" {

// The signal is raised outside the lock, in the thread that switches the terminal.
int tcsetattr(int fd, int action, const termios *settings) {
    const Switch s = next_switch();
    if (s.raise_before)
        raise(state.config.raise_signal);
    int result = -1;
    int error = EIO;
    if (!s.fails) {
        result = FBSIM_REAL(TcsetattrFn, tcsetattr)(fd, action, settings);
        error = errno;
    }
    if (s.raise_after)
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
