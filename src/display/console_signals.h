// Signals that end or stop the program put the console back first.
#pragma once

#include <csignal>

// Installs the handlers for SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGTSTP, and ignores
// SIGPIPE.
void console_signals_install();

// Blocks those signals in the calling thread, for threads that must never run the
// handlers (they run on the main thread, which is the one that writes frames).
void console_signals_block();
void console_signals_unblock();

// Holds those signals back in the calling thread around a change that a handler must see
// whole, and lets them in again (the saved mask back).
void console_signals_hold(sigset_t &saved);
void console_signals_release(const sigset_t &saved);

// True once after the program was continued from a stop: the view wants drawing again.
bool console_signals_take_resumed();
