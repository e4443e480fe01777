// Positioned writes on a device descriptor (pwrite, pwritev): the frames written to the
// device memory in one system call each.
#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "support/fbsim_state.h"

namespace fbsim {
namespace {

struct KeptErrno {
    int value = errno;
    ~KeptErrno() { errno = value; }
};

// A write at or before the previous one's start begins a new frame; one further on (the
// next part of a frame written in pieces) continues it.
void note_position(long long offset) {
    if (state.frame == 0 || offset <= state.last_pwrite)
        begin_frame();
    state.last_pwrite = offset;
}

size_t total_length(const iovec *vector, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += vector[i].iov_len;
    return total;
}

// The first `limit` bytes of the vector, for a write that the fault cuts short.
std::vector<iovec> shortened(const iovec *vector, int count, size_t limit) {
    std::vector<iovec> result;
    for (int i = 0; i < count && limit > 0; ++i) {
        const size_t length = vector[i].iov_len < limit ? vector[i].iov_len : limit;
        result.push_back({vector[i].iov_base, length});
        limit -= length;
    }
    return result;
}

// Positioning fails as on a device that cannot seek; a write fault writes half.
ssize_t device_pwritev(const char *op, int fd, const iovec *vector, int count, off_t offset) {
    note_position(offset);
    const size_t length = total_length(vector, count);
    if (fault_hits(FAULT_SEEK, state.frame)) {
        log_line("%s frame=%u offset=%lld length=%zu iovcnt=%d fault", op, state.frame,
                 static_cast<long long>(offset), length, count);
        errno = ESPIPE;
        return -1;
    }
    const bool fault = fault_hits(FAULT_WRITE, state.frame);
    const std::vector<iovec> part = shortened(vector, count, fault ? length / 2 : length);
    const ssize_t written =
        FBSIM_REAL(PwritevFn, pwritev)(fd, part.data(), static_cast<int>(part.size()), offset);
    KeptErrno kept;
    log_line("%s frame=%u offset=%lld length=%zu written=%zd iovcnt=%d%s", op, state.frame,
             static_cast<long long>(offset), length, written, count, fault ? " fault" : "");
    if (written > 0)
        count_frame_bytes(
            visible_bytes(static_cast<uint64_t>(offset), static_cast<uint64_t>(written)));
    return written;
}

template <typename Next>
ssize_t any_pwritev(const char *op, int fd, const iovec *vector, int count, off_t offset,
                    Next next) {
    ensure_loaded();
    {
        Locked locked;
        if (is_device_fd(fd))
            return device_pwritev(op, fd, vector, count, offset);
    }
    return next(fd, vector, count, offset);
}

template <typename Next>
ssize_t any_pwrite(int fd, const void *data, size_t length, off_t offset, Next next) {
    ensure_loaded();
    {
        Locked locked;
        if (is_device_fd(fd)) {
            const iovec whole{const_cast<void *>(data), length};
            return device_pwritev("pwrite", fd, &whole, 1, offset);
        }
    }
    return next(fd, data, length, offset);
}

} // namespace
} // namespace fbsim

using namespace fbsim;

extern "C" {

ssize_t pwrite(int fd, const void *data, size_t length, off_t offset) {
    return any_pwrite(fd, data, length, offset, FBSIM_REAL(PwriteFn, pwrite));
}

ssize_t pwrite64(int fd, const void *data, size_t length, off_t offset) {
    return any_pwrite(fd, data, length, offset, FBSIM_REAL(PwriteFn, pwrite64));
}

ssize_t pwritev(int fd, const iovec *vector, int count, off_t offset) {
    return any_pwritev("pwritev", fd, vector, count, offset, FBSIM_REAL(PwritevFn, pwritev));
}

ssize_t pwritev64(int fd, const iovec *vector, int count, off_t offset) {
    return any_pwritev("pwritev", fd, vector, count, offset, FBSIM_REAL(PwritevFn, pwritev64));
}

} // extern "C"
