// The terminal on stdin: raw input without echo, the cursor hidden, and back.
#pragma once

#include "app/status.h"

Status term_raw_on();
Status term_restore();

// For signal handlers: put the terminal back as found and show the cursor, or switch it
// raw again and hide the cursor after a stop. Only async-signal-safe calls; each does
// nothing unless the terminal is currently switched by term_raw_on.
void term_restore_signal_safe();
void term_raw_again_signal_safe();
