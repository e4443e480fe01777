#include "app/file_load.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Directories, FIFOs and sockets hold no bytes to view: a FIFO would block in the open
// until a writer came, a directory reads as nothing or as a huge size. Regular files and
// devices (disk images, flash partitions) are viewed.
bool is_viewable(mode_t mode) {
    return !S_ISDIR(mode) && !S_ISFIFO(mode) && !S_ISSOCK(mode);
}

// Step 1 of the load, opened without blocking so that the file's type can be looked at
// first; the stream reads with blocking as usual.
Status open_input(const char *path, FILE *&file) {
    file = nullptr;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A socket cannot be opened at all; it is refused for what it is.
        struct stat info {};
        const bool socket = errno == ENXIO && stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
        return socket ? ERR_READ : ERR_OPEN;
    }
    struct stat info {};
    Status status = ERR_READ;
    if (fstat(fd, &info) == 0 && is_viewable(info.st_mode)) {
        const bool blocking = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
        file = blocking ? fdopen(fd, "rb") : nullptr;
        if (file != nullptr)
            return ERR_NONE;
        status = ERR_OPEN;
    }
    // A failed close replaces the status, as for the later steps.
    return close(fd) != 0 ? ERR_CLOSE : status;
}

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
    FILE *file = nullptr;
    Status status = open_input(path, file);
    if (status != ERR_NONE)
        return status;
    status = load_open_file(file, file_image, file_size);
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
