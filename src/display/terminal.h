// The terminal on stdin: raw input without echo, the cursor hidden, and back.
#pragma once

#include "app/status.h"

Status term_raw_on();
Status term_restore();
