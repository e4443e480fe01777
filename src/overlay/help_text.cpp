/*
 * Text that draw_first_element prints centred in MODE_HELP.
 */
#include "overlay/overlay.h"
const char HELP_TEXT[] = "";
