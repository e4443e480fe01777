#include "display/terminal.h"

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "display/console_signals.h"

namespace {

// ESC [ ? 25 l turns the cursor off; ESC [ ? 1 c makes the console's cursor invisible.
constexpr char CURSOR_HIDE_SEQ[] = "\x1b[?25l\x1b[?1c";
// ESC [ ? 25 h turns the cursor on; ESC [ ? 0 c gives the console's cursor its default.
constexpr char CURSOR_SHOW_SEQ[] = "\x1b[?25h\x1b[?0c";
constexpr size_t CURSOR_SEQ_LENGTH = 11;
static_assert(sizeof CURSOR_HIDE_SEQ - 1 == CURSOR_SEQ_LENGTH);
static_assert(sizeof CURSOR_SHOW_SEQ - 1 == CURSOR_SEQ_LENGTH);

termios saved_termios;
termios raw_termios;
// Set while the terminal is in raw_termios, so that a signal handler knows whether
// there is anything to put back. It changes only together with the terminal, while the
// handled signals wait (see TransitionGuard).
volatile sig_atomic_t terminal_switched = 0;

// The handled signals wait for the whole of a switch, so a handler never finds the
// terminal switched and the record not yet saying so, or the other way round.
struct TransitionGuard {
    sigset_t saved;
    TransitionGuard() { console_signals_hold(saved); }
    ~TransitionGuard() { console_signals_release(saved); }
    TransitionGuard(const TransitionGuard &) = delete;
    TransitionGuard &operator=(const TransitionGuard &) = delete;
};

// One direct write: the sequence must not wait in stdout's buffer behind the messages.
bool write_sequence(const char *sequence) {
    return write(STDOUT_FILENO, sequence, CURSOR_SEQ_LENGTH) ==
           static_cast<ssize_t>(CURSOR_SEQ_LENGTH);
}

bool apply(const termios &settings) {
    return tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
}

} // namespace

Status term_raw_on() {
    const TransitionGuard guard;
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) {
        std::puts("pixgrub: tcgetattr() failed");
        return ERR_REPORTED;
    }
    // Keys one at a time without echo; everything else, signals included, as found.
    raw_termios = saved_termios;
    raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw_termios.c_cc[VMIN] = 0;
    raw_termios.c_cc[VTIME] = 0;
    if (!apply(raw_termios)) {
        std::puts("pixgrub: tcsetattr() failed");
        return ERR_REPORTED;
    }
    terminal_switched = 1;
    if (!write_sequence(CURSOR_HIDE_SEQ)) {
        std::puts("pixgrub: write() failed on STDOUT");
        // Nobody restores after a failed start: the terminal goes back here, or it stays
        // without echo after the program has gone.
        if (apply(saved_termios))
            terminal_switched = 0;
        return ERR_REPORTED;
    }
    return ERR_NONE;
}

Status term_restore() {
    const TransitionGuard guard;
    if (!apply(saved_termios)) {
        std::puts("pixgrub: tcsetattr() failed");
        return ERR_REPORTED;
    }
    terminal_switched = 0;
    if (!write_sequence(CURSOR_SHOW_SEQ)) {
        std::puts("pixgrub: write() failed on STDOUT");
        return ERR_REPORTED;
    }
    return ERR_NONE;
}

void term_restore_signal_safe() {
    if (terminal_switched == 0)
        return;
    apply(saved_termios);
    write_sequence(CURSOR_SHOW_SEQ);
}

void term_raw_again_signal_safe() {
    if (terminal_switched == 0)
        return;
    apply(raw_termios);
    write_sequence(CURSOR_HIDE_SEQ);
}
