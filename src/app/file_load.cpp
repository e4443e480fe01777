#include "app/file_load.h"

#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

namespace {

// The size from the end position, compared whole: a 4 GiB + 16 byte file must not pass
// as 16 bytes.
Status measure(FILE *file, uint32_t &file_size) {
    if (fseeko(file, 0, SEEK_END) != 0)
        return ERR_READ;
    const off_t end = ftello(file);
    if (end < 0 || static_cast<unsigned long long>(end) > FILE_SIZE_LIMIT)
        return ERR_TOO_LARGE;
    file_size = static_cast<uint32_t>(end);
    return ERR_NONE;
}

Status read_whole(FILE *file, uint8_t *image, uint32_t file_size) {
    if (fseeko(file, 0, SEEK_SET) != 0)
        return ERR_READ;
    if (std::fread(image, 1, file_size, file) != file_size)
        return ERR_READ;
    return ERR_NONE;
}

// Steps 2 to 6 of the load, on an open file.
Status load_open_file(FILE *file, uint8_t *&file_image, uint32_t &file_size) {
    Status status = measure(file, file_size);
    if (status != ERR_NONE)
        return status;
    // An empty file loads as an empty image; one byte keeps the block distinct from none.
    file_image = static_cast<uint8_t *>(std::malloc(file_size > 0 ? file_size : 1));
    if (file_image == nullptr)
        return ERR_NO_MEMORY;
    return read_whole(file, file_image, file_size);
}

} // namespace

Status load_file(const char *path, uint8_t *&file_image, uint32_t &file_size) {
    file_image = nullptr;
    file_size = 0;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return ERR_OPEN;
    Status status = load_open_file(file, file_image, file_size);
    // A failed close replaces whatever the load reported: the file may not be intact.
    if (std::fclose(file) != 0)
        status = ERR_CLOSE;
    if (status != ERR_NONE) {
        std::free(file_image);
        file_image = nullptr;
        file_size = 0;
    }
    return status;
}
