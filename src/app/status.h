// Status codes returned by every fallible operation; the final one is the exit status.
#pragma once

#include <cstdint>

using Status = uint32_t;

constexpr Status ERR_NONE = 0;
constexpr Status ERR_USAGE = 1;        // no file argument
constexpr Status ERR_OPEN = 2;         // the input file cannot be opened
constexpr Status ERR_READ = 3;         // the input file cannot be positioned or is read short
constexpr Status ERR_TOO_LARGE = 4;    // the input file's size is unknown or above FILE_SIZE_LIMIT
constexpr Status ERR_CLOSE = 5;        // the input file cannot be closed
constexpr Status ERR_NO_MEMORY = 6;    // the file image or the back buffer cannot be allocated
constexpr Status ERR_REPORTED = 7;     // the message was printed where the failure happened
constexpr Status ERR_NO_CONVERTER = 8; // no pixel converter for the screen depth and format

// Prints the message of a status code (none for 0 and 7); codes 2 to 5 name the file.
void report_status(Status status, const char *file_arg);
