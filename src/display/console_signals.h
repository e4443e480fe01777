// Signals that end or stop the program put the console back first.
#pragma once

// Installs the handlers for SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGTSTP.
void console_signals_install();

// Blocks those signals in the calling thread, for threads that must never run the
// handlers (they run on the main thread, which is the one that writes frames).
void console_signals_block();
void console_signals_unblock();

// True once after the program was continued from a stop: the view wants drawing again.
bool console_signals_take_resumed();
