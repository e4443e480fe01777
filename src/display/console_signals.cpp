#include "display/console_signals.h"

#include <csignal>
#include <pthread.h>

#include "display/framebuffer.h"
#include "display/terminal.h"

namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

volatile sig_atomic_t resumed = 0;

void put_console_back() {
    term_restore_signal_safe();
    console_repaint();
}

// Lets the signal take its default action now. It is blocked while its handler runs, so
// it stays pending until unblocked here.
void take_default_action(int signal_number) {
    (void)std::signal(signal_number, SIG_DFL);
    (void)raise(signal_number);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The signal still ends the process, so the shell sees the same death as before.
void on_ending_signal(int signal_number) {
    put_console_back();
    take_default_action(signal_number);
}

// Stop with the console as the user had it; after the shell continues us, take the
// terminal again and have the view drawn afresh.
void on_stop_signal(int signal_number) {
    put_console_back();
    take_default_action(signal_number);
    // Execution resumes here once the process is continued.
    console_signals_install();
    term_raw_again_signal_safe();
    resumed = 1;
}

sigset_t handled_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ENDING_SIGNALS)
        sigaddset(&set, signal_number);
    sigaddset(&set, SIGTSTP);
    return set;
}

// A signal that was ignored when the program started (as under nohup) stays ignored.
// The handlers wait for each other, so none of them finds the terminal half switched by
// another.
void install(int signal_number, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handled_set();
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

} // namespace

void console_signals_install() {
    for (int signal_number : ENDING_SIGNALS)
        install(signal_number, on_ending_signal);
    install(SIGTSTP, on_stop_signal);
    // A write to a pipe whose reader has gone fails as any other failed write does,
    // instead of killing the program with the terminal still raw.
    (void)std::signal(SIGPIPE, SIG_IGN);
}

void console_signals_hold(sigset_t &saved) {
    const sigset_t set = handled_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved);
}

void console_signals_release(const sigset_t &saved) {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void console_signals_block() {
    const sigset_t set = handled_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void console_signals_unblock() {
    const sigset_t set = handled_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool console_signals_take_resumed() {
    if (resumed == 0)
        return false;
    resumed = 0;
    return true;
}
