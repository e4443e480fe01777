// Messages and exit statuses shared by the companion commands.
#pragma once

// The exit statuses, one per kind of failure; each command lists them in its --help and
// its manual page.
constexpr int EXIT_CLI_OK = 0;
constexpr int EXIT_CLI_USAGE = 1;     // a bad option or value, a missing argument
constexpr int EXIT_CLI_INPUT = 2;     // the input cannot be opened or read, or is too large
constexpr int EXIT_CLI_OUTPUT = 3;    // the output cannot be written
constexpr int EXIT_CLI_EMPTY = 4;     // nothing to draw or examine
constexpr int EXIT_CLI_NO_MEMORY = 5; // memory could not be allocated

// Prints "<program>: <message>" and a newline on standard error.
void cli_error(const char *program, const char *format, ...) __attribute__((format(printf, 2, 3)));
