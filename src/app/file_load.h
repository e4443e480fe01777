// Loading the input file whole into memory.
#pragma once

#include <cstdint>

#include "app/status.h"

// One byte short of 512 MiB, so that the file's length in bits fits in 32 bits.
constexpr uint32_t FILE_SIZE_LIMIT = 0x1FFFFFFF;

// Fills file_image (to be released with std::free) and file_size, or returns the status
// of the first failing step with nothing left allocated or open.
Status load_file(const char *path, uint8_t *&file_image, uint32_t &file_size);
