#include "app/file_load.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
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

// Most of the time of loading a large file goes to the page faults of its fresh block, which
// one thread takes one at a time. So a large file is read in slices by a few short-lived
// threads, each with pread into its own part of the block; they fault and copy side by
// side and have all ended before the load returns, long before the device and the terminal
// are touched. A file below two slices is read by the calling thread alone.
//
// A large block is also asked for in huge pages: a five-hundredth of the faults, and a
// release at the end that costs next to nothing instead of tens of milliseconds. Slices
// start on huge-page boundaries, so that no two threads fault the same page.
constexpr uint32_t LOAD_SLICE_MIN = 32u << 20;
constexpr unsigned LOAD_THREADS_MAX = 8;
constexpr uint32_t HUGE_PAGE_BYTES = 2u << 20;

struct Slice {
    uint8_t *destination;
    uint32_t offset; // in the file and in the block
    uint32_t length;
    int fd;
    bool complete;
};

void read_slice(Slice &slice) {
    uint32_t done = 0;
    while (done < slice.length) {
        const ssize_t got = pread(slice.fd, slice.destination + done, slice.length - done,
                                  static_cast<off_t>(slice.offset) + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // an error, or the file ended early
        done += static_cast<uint32_t>(got);
    }
    slice.complete = done == slice.length;
}

void *slice_thread(void *argument) {
    read_slice(*static_cast<Slice *>(argument));
    return nullptr;
}

unsigned slice_count(uint32_t file_size) {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    unsigned count = file_size / LOAD_SLICE_MIN;
    if (processors > 0 && count > static_cast<unsigned long>(processors))
        count = static_cast<unsigned>(processors);
    if (count > LOAD_THREADS_MAX)
        count = LOAD_THREADS_MAX;
    return count > 0 ? count : 1;
}

// All of the file into image, or ERR_READ when any part of it cannot be read in full. A
// thread that cannot be started leaves its slice to the calling thread.
Status read_in_slices(int fd, uint8_t *image, uint32_t file_size) {
    const unsigned count = slice_count(file_size);
    const uint32_t per_slice =
        (file_size / count + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    Slice slices[LOAD_THREADS_MAX];
    pthread_t threads[LOAD_THREADS_MAX];
    bool started[LOAD_THREADS_MAX] = {};
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t offset = i * per_slice < file_size ? i * per_slice : file_size;
        const uint32_t rest = file_size - offset;
        slices[i] = {image + offset, offset, rest < per_slice ? rest : per_slice, fd, false};
        if (i > 0)
            started[i] = pthread_create(&threads[i], nullptr, slice_thread, &slices[i]) == 0;
    }
    for (unsigned i = 0; i < count; ++i)
        if (!started[i])
            read_slice(slices[i]);
    bool complete = true;
    for (unsigned i = 0; i < count; ++i) {
        if (started[i])
            pthread_join(threads[i], nullptr);
        complete = complete && slices[i].complete;
    }
    return complete ? ERR_NONE : ERR_READ;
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
    if (file_size == 0)
        return ERR_NONE;
    return read_in_slices(fileno(file), image, file_size);
}

// A block of file_size bytes to be released with std::free; an empty file gets one byte, to
// keep the block distinct from none.
uint8_t *allocate_image(uint32_t file_size) {
    if (file_size < LOAD_SLICE_MIN)
        return static_cast<uint8_t *>(std::malloc(file_size > 0 ? file_size : 1));
    const size_t length =
        (size_t{file_size} + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    void *block = std::aligned_alloc(HUGE_PAGE_BYTES, length);
    if (block != nullptr)
        madvise(block, length, MADV_HUGEPAGE); // only advice: without it, small pages
    return static_cast<uint8_t *>(block);
}

// Steps 2 to 6 of the load, on an open file.
Status load_open_file(FILE *file, uint8_t *&file_image, uint32_t &file_size) {
    Status status = measure(file, file_size);
    if (status != ERR_NONE)
        return status;
    file_image = allocate_image(file_size);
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
