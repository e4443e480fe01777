// A run of a file's bytes, [begin, end).
#pragma once

#include <cstdint>

struct ByteSpan {
    uint64_t begin, end;
};
