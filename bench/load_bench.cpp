// Loads one file as the viewer does at start-up, releases it and exits: the whole process is
// what tools/load-vs-cat times against cat of the same file.
//
// Usage: load_bench FILE

#include <cstdio>
#include <cstdlib>

#include "app/file_load.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_bench FILE\n");
        return 2;
    }
    uint8_t *file_image = nullptr;
    uint32_t file_size = 0;
    const Status status = load_file(argv[1], file_image, file_size);
    std::free(file_image);
    if (status != ERR_NONE) {
        std::fprintf(stderr, "load_bench: loading %s failed with status %u\n", argv[1],
                     static_cast<unsigned>(status));
        return 1;
    }
    return 0;
}
