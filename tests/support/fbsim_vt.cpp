// A console virtual terminal on descriptor 0: its device number, and VT_GETSTATE.
#include <cerrno>
#include <fcntl.h>
#include <linux/vt.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "support/fbsim_state.h"

namespace fbsim {
namespace {

// Linux gives major 4 to its terminals, with the console number as the minor, so vt=2 yields the
// device number of /dev/tty2.
constexpr unsigned CONSOLE_MAJOR = 4;

// Loading comes first because the settings are read right after it. A vt of 0 turns the pretence
// off, and descriptors other than 0 keep their real answer.
bool faking_vt(int fd) {
    ensure_loaded();
    return state.config.active && state.config.vt != 0 && fd == 0;
}

// Only the kind and the device number change; the rest is the real descriptor's.
template <typename Stat> int as_vt(int result, Stat *buffer) {
    // A failed call goes back with its errno and buffer untouched.
    if (result != 0)
        return result;
    // Logging may set errno, so the caller gets back the value that the real call left.
    const int kept = errno;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type: a
    // pipe with mode 010600 becomes 020600.
    buffer->st_mode = S_IFCHR | (buffer->st_mode & 07777);
    buffer->st_rdev = makedev(CONSOLE_MAJOR, state.config.vt);
    Locked locked;
    log_line("fstat fd=0 vt=%u", state.config.vt);
    errno = kept;
    return result;
}

// With AT_EMPTY_PATH and an empty path, fstatat and statx describe the descriptor itself, so the
// call equals fstat on 0. The null test must stand before the first character is read.
bool empty_path_on_0(int dir_fd, const char *path, int flags) {
    return faking_vt(dir_fd) && (flags & AT_EMPTY_PATH) != 0 && path != nullptr && path[0] == '\0';
}

// The bit mask of open terminals has room for the first 16 only, as in the kernel.
unsigned short terminal_bit(unsigned vt) {
    // Terminal 2 gives 4 and terminal 15 gives 0x8000; 16 and above give 0.
    return vt < 16 ? static_cast<unsigned short>(1u << vt) : 0;
}

using FstatFn = int (*)(int, struct stat *);
using Fstat64Fn = int (*)(int, struct stat64 *);
using FxstatFn = int (*)(int, int, struct stat *);
using Fxstat64Fn = int (*)(int, int, struct stat64 *);
using FstatatFn = int (*)(int, const char *, struct stat *, int);
using Fstatat64Fn = int (*)(int, const char *, struct stat64 *, int);
using StatxFn = int (*)(int, const char *, int, unsigned, struct statx *);

// The legacy versioned entry points may be absent from a newer libc.
int missing() {
    errno = ENOSYS;
    return -1;
}

} // namespace

// Answers in place of the kernel's ioctl. One lock spans the call, so its number and its log line
// stay together.
int vt_getstate(int fd, void *argument) {
    Locked locked;
    // Counted before the fault test, so a failing call has a number as well.
    const uint32_t n = ++state.vt_calls;
    unsigned active = 0;
    const bool fault = fault_hits(FAULT_VT, n);
    // A configured fault skips reading the active terminal and ends in EINVAL; a failed read ends
    // in EIO. The errno is set after logging so that the log cannot overwrite it.
    if (fault || !read_active_vt(active)) {
        log_line("vt_getstate n=%u fd=%d fault", n, fd);
        errno = fault ? EINVAL : EIO;
        return -1;
    }
    vt_stat *answer = static_cast<vt_stat *>(argument);
    answer->v_active = static_cast<unsigned short>(active);
    answer->v_signal = 0;
    // The active terminal and the configured one both count as open: 3 and 2 give 8 | 4 = 12.
    answer->v_state = terminal_bit(active) | terminal_bit(state.config.vt);
    log_line("vt_getstate n=%u fd=%d active=%u", n, fd, active);
    return 0;
}

} // namespace fbsim

using namespace fbsim;

extern "C" {

int fstat(int fd, struct stat *buffer) __THROW {
    const int result = FBSIM_REAL(FstatFn, fstat)(fd, buffer);
    return faking_vt(fd) ? as_vt(result, buffer) : result;
}

int fstat64(int fd, struct stat64 *buffer) __THROW {
    const int result = FBSIM_REAL(Fstat64Fn, fstat64)(fd, buffer);
    return faking_vt(fd) ? as_vt(result, buffer) : result;
}

int __fxstat(int version, int fd, struct stat *buffer) {
    const auto next = FBSIM_REAL(FxstatFn, __fxstat);
    const int result = next ? next(version, fd, buffer) : missing();
    return faking_vt(fd) ? as_vt(result, buffer) : result;
}

int __fxstat64(int version, int fd, struct stat64 *buffer) {
    const auto next = FBSIM_REAL(Fxstat64Fn, __fxstat64);
    const int result = next ? next(version, fd, buffer) : missing();
    return faking_vt(fd) ? as_vt(result, buffer) : result;
}

int fstatat(int dir_fd, const char *path, struct stat *buffer, int flags) __THROW {
    const int result = FBSIM_REAL(FstatatFn, fstatat)(dir_fd, path, buffer, flags);
    return empty_path_on_0(dir_fd, path, flags) ? as_vt(result, buffer) : result;
}

int fstatat64(int dir_fd, const char *path, struct stat64 *buffer, int flags) __THROW {
    const int result = FBSIM_REAL(Fstatat64Fn, fstatat64)(dir_fd, path, buffer, flags);
    return empty_path_on_0(dir_fd, path, flags) ? as_vt(result, buffer) : result;
}

// Kept apart from as_vt because statx has its own structure, with the major and minor numbers in
// separate fields.
int statx(int dir_fd, const char *path, int flags, unsigned mask, struct statx *buffer) __THROW {
    const int result = FBSIM_REAL(StatxFn, statx)(dir_fd, path, flags, mask, buffer);
    if (result != 0 || !empty_path_on_0(dir_fd, path, flags))
        return result;
    buffer->stx_mode = static_cast<uint16_t>(S_IFCHR | (buffer->stx_mode & 07777));
    buffer->stx_rdev_major = CONSOLE_MAJOR;
    buffer->stx_rdev_minor = state.config.vt;
    Locked locked;
    log_line("fstat fd=0 vt=%u", state.config.vt);
    return result;
}

} // extern "C"
