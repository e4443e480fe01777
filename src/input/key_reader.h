// The key reader thread: waits for input on stdin and hands each keystroke on.
#pragma once

#include "app/view_state.h"

// The body of the thread; it ends after a quit key or a failed read.
void key_reader(KeyReaderArgs &args);
