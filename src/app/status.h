// Status codes returned by every fallible operation; the final one is the exit status.
#pragma once

#include <cstdint>

using Status = uint32_t;

enum : Status {
    ERR_NONE = 0,
    ERR_USAGE = 1,        // no file argument
    ERR_OPEN = 2,         // the input file cannot be opened
    ERR_READ = 3,         // the input file cannot be positioned or is read short
    ERR_TOO_LARGE = 4,    // the input file's size is unknown or above FILE_SIZE_LIMIT
    ERR_CLOSE = 5,        // the input file cannot be closed
    ERR_NO_MEMORY = 6,    // the file image or the back buffer cannot be allocated
    ERR_REPORTED = 7,     // the message was printed where the failure happened
    ERR_NO_CONVERTER = 8, // no pixel converter for the screen depth and format
};

// Prints the message of a status code (none for 0 and 7); codes 2 to 5 name the file.
void report_status(Status status, const char *file_arg);
