#include "cli/cli_report.h"

#include <cstdarg>
#include <cstdio>

void cli_error(const char *program, const char *format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // Nothing is left to tell when standard error itself fails.
    (void)std::fprintf(stderr, "%s: ", program);
    (void)std::vfprintf(stderr, format, arguments);
    (void)std::fputc('\n', stderr);
    va_end(arguments);
}
