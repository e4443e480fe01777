/*
 * Turns a final status into at most one line on standard output.
 */
#include "app/status.h"

#include <cstdio>

#include "app/version.h"

// Only the open, read, size and close cases read file_arg, so it must be a valid string for those
// and may be null for the rest, such as ERR_USAGE when no file was named.
void report_status(Status status, const char *file_arg) {
    switch (status) {
    case ERR_USAGE:
        std::puts("pixgrub (" PIXGRUB_VERSION "): Please specify a file");
        break;
    case ERR_OPEN:
        std::printf("pixgrub: %s could not be opened\n", file_arg);
        break;
    case ERR_READ:
        std::printf("pixgrub: %s could not be read from\n", file_arg);
        break;
    case ERR_TOO_LARGE:
        std::printf("pixgrub: %s is too large (>512 MB)\n", file_arg);
        break;
    case ERR_CLOSE:
        std::printf("pixgrub: %s could not be closed\n", file_arg);
        break;
    case ERR_NO_MEMORY:
        std::puts("pixgrub: Memory could not be allocated");
        break;
    case ERR_NO_CONVERTER:
        std::puts("pixgrub: No convertpixel()-function could be found");
        break;
    default: // 0 and ERR_REPORTED print nothing here
        break;
    }
}
