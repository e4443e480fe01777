// Plain descriptors on the simulated /dev/fb0: the open variants, ioctl and close.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/fbsim.h"
#include "support/fbsim_state.h"

namespace fbsim {
namespace {

// Restores errno on leaving, so that the log writes never disturb what a call reports.
struct KeptErrno {
    // Captured at construction, so an instance has to be declared after the call whose errno
    // matters and before anything that may overwrite it.
    int value = errno;
    ~KeptErrno() { errno = value; }
};

// Faulted paths write their log line first and call this last, because the log write could
// overwrite the errno set here.
int fail_with(int error) {
    errno = error;
    return -1;
}

// A device cannot be created or truncated: those flags are dropped.
int device_open(int flags) {
    // Held from the count to the log line, so that the number, the tracking slot and the line of
    // one open stay together when threads open at once.
    Locked locked;
    // Refused opens are counted too: n numbers the attempts, not the successes.
    const uint32_t n = ++state.opens;
    if (fault_hits(FAULT_OPEN, n)) {
        log_line("open n=%u fault", n);
        return fail_with(ENODEV);
    }
    char path[PATH_CAPACITY];
    path_in_dir(path, MEMORY_FILE);
    // The descriptor handed out is an ordinary one on the memory file. The real open is needed
    // here: the interceptor below would end in passed_open, which takes the lock this thread
    // already holds.
    const int fd = FBSIM_REAL(OpenFn, open)(path, flags & ~(O_CREAT | O_TRUNC | O_EXCL), 0);
    KeptErrno kept;
    if (fd >= 0)
        track_fd(fd);
    log_line("open n=%u fd=%d flags=0x%x", n, fd, static_cast<unsigned>(flags));
    return fd;
}

// A descriptor number that comes back from another open is no longer the device's.
int passed_open(int fd) {
    // Without this cleanup, a number released without passing through close below would still be
    // answered as the device by ioctl once an unrelated file received it. A failed open leaves the
    // tables alone.
    if (fd >= 0) {
        KeptErrno kept;
        Locked locked;
        forget_fd(fd);
        for (int &slot : state.input_fds)
            if (slot == fd)
                slot = -1;
    }
    return fd;
}

mode_t mode_argument(int flags, va_list arguments) {
    // The variadic mode may be read only when the caller passed one. O_TMPFILE shares a bit with
    // O_DIRECTORY, so the whole mask is compared; a plain O_DIRECTORY open must not count as
    // having a mode.
    const bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return has_mode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

int get_vscreeninfo(int fd, void *argument) {
    const uint32_t n = ++state.vgets;
    if (fault_hits(FAULT_VSCREENINFO, n)) {
        log_line("get_vscreeninfo n=%u fd=%d fault", n, fd);
        return fail_with(EINVAL);
    }
    std::memcpy(argument, &state.var, sizeof state.var);
    // The snapshot is what put_vscreeninfo compares against. A faulted get returns before this
    // point and leaves the previous snapshot in force.
    state.last_read = state.var;
    state.has_last_read = true;
    log_line("get_vscreeninfo n=%u fd=%d", n, fd);
    return 0;
}

int get_fscreeninfo(int fd, void *argument) {
    const uint32_t n = ++state.fgets;
    if (fault_hits(FAULT_FSCREENINFO, n)) {
        log_line("get_fscreeninfo n=%u fd=%d fault", n, fd);
        return fail_with(EINVAL);
    }
    // The override is applied to a copy. The configured line_length stays untouched, since the
    // memory size and the visible-byte count are computed from it.
    fb_fix_screeninfo fix = state.config.fix;
    if (state.config.has_reported_line_length)
        fix.line_length = state.config.reported_line_length;
    std::memcpy(argument, &fix, sizeof fix);
    log_line("get_fscreeninfo n=%u fd=%d line_length=%u", n, fd, fix.line_length);
    return 0;
}

int put_vscreeninfo(int fd, const void *argument) {
    const uint32_t n = ++state.puts;
    fb_var_screeninfo put;
    std::memcpy(&put, argument, sizeof put);
    // Tells whether the caller wrote back exactly what it last read, byte for byte. Before any
    // successful get there is nothing to compare with, and both flags are 0.
    const bool same = state.has_last_read && std::memcmp(&put, &state.last_read, sizeof put) == 0;
    fb_var_screeninfo unflipped = put;
    // Puts the last read value back into this one field, so that the second comparison ignores it.
    // If the last get gave msb_right 0 and the put differs only by carrying 1, the log shows
    // same_as_read=0 and same_but_msb_right=1; an untouched structure gives 1 for both.
    unflipped.transp.msb_right = state.last_read.transp.msb_right;
    const bool same_but_msb_right =
        state.has_last_read && std::memcmp(&unflipped, &state.last_read, sizeof put) == 0;
    const bool fault = fault_hits(FAULT_PUT, n);
    // Logged before the fault is acted on, so a refused put still leaves its comparison in the
    // log. The state and the screen file change only when it is accepted.
    log_line("put_vscreeninfo n=%u fd=%d transp_msb_right=%u same_as_read=%d "
             "same_but_msb_right=%d%s",
             n, fd, put.transp.msb_right, same, same_but_msb_right, fault ? " fault" : "");
    if (fault)
        return fail_with(EINVAL);
    state.var = put;
    write_screen_file();
    return 0;
}

int pan_display(int fd, const void *argument) {
    const uint32_t n = ++state.pans;
    fb_var_screeninfo pan;
    std::memcpy(&pan, argument, sizeof pan);
    // Only the two offsets are taken from the argument; a pan carrying another resolution or depth
    // does not change the mode.
    state.var.xoffset = pan.xoffset;
    state.var.yoffset = pan.yoffset;
    log_line("pan n=%u fd=%d xoffset=%u yoffset=%u", n, fd, pan.xoffset, pan.yoffset);
    write_screen_file();
    return 0;
}

// Runs with state_lock held by the caller. The lock is not recursive, so neither this function nor
// the handlers it calls may take it again.
int device_ioctl(int fd, unsigned long request, void *argument) {
    switch (request) {
    case FBIOGET_VSCREENINFO:
        return get_vscreeninfo(fd, argument);
    case FBIOGET_FSCREENINFO:
        return get_fscreeninfo(fd, argument);
    case FBIOPUT_VSCREENINFO:
        return put_vscreeninfo(fd, argument);
    case FBIOPAN_DISPLAY:
        return pan_display(fd, argument);
    default:
        // Unknown requests are logged and refused here; they are not passed on to the memory file
        // behind the descriptor.
        log_line("ioctl fd=%d request=0x%lx", fd, request);
        return fail_with(ENOTTY);
    }
}

} // namespace
} // namespace fbsim

using namespace fbsim;

extern "C" {

int open(const char *path, int flags, ...) {
    // Has to come before the path tests, which read the configuration: another library's
    // constructor may open a file before this one has been loaded.
    ensure_loaded();
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    if (is_device_path(path))
        return device_open(flags);
    // The real function is handed over as the next step, so that input_open need not call back
    // into an interceptor.
    if (is_input_path(path))
        return input_open(path, flags, mode, FBSIM_REAL(OpenFn, open));
    return passed_open(FBSIM_REAL(OpenFn, open)(path, flags, mode));
}

int open64(const char *path, int flags, ...) {
    ensure_loaded();
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    if (is_device_path(path))
        return device_open(flags);
    if (is_input_path(path))
        return input_open(path, flags, mode, FBSIM_REAL(OpenFn, open64));
    return passed_open(FBSIM_REAL(OpenFn, open64)(path, flags, mode));
}

// The checked forms that _FORTIFY_SOURCE builds call.
int __open_2(const char *path, int flags) {
    ensure_loaded();
    if (is_device_path(path))
        return device_open(flags);
    // This form has no mode parameter, so 0 is passed on.
    if (is_input_path(path))
        return input_open(path, flags, 0, FBSIM_REAL(OpenFn, open));
    return passed_open(FBSIM_REAL(Open2Fn, __open_2)(path, flags));
}

int __open64_2(const char *path, int flags) {
    ensure_loaded();
    if (is_device_path(path))
        return device_open(flags);
    if (is_input_path(path))
        return input_open(path, flags, 0, FBSIM_REAL(OpenFn, open));
    return passed_open(FBSIM_REAL(Open2Fn, __open64_2)(path, flags));
}

// The device path is absolute, so the directory descriptor does not matter for it.
int openat(int dir_fd, const char *path, int flags, ...) {
    ensure_loaded();
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    if (is_device_path(path))
        return device_open(flags);
    // The input path is matched as text, so a relative one names the same file only when resolved
    // from the working directory. With any other dir_fd, a relative path goes to the real openat
    // even if its text matches.
    if (is_input_path(path) && (path[0] == '/' || dir_fd == AT_FDCWD))
        return input_open(path, flags, mode, FBSIM_REAL(OpenFn, open));
    return passed_open(FBSIM_REAL(OpenatFn, openat)(dir_fd, path, flags, mode));
}

int openat64(int dir_fd, const char *path, int flags, ...) {
    ensure_loaded();
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    if (is_device_path(path))
        return device_open(flags);
    if (is_input_path(path) && (path[0] == '/' || dir_fd == AT_FDCWD))
        return input_open(path, flags, mode, FBSIM_REAL(OpenFn, open64));
    return passed_open(FBSIM_REAL(OpenatFn, openat64)(dir_fd, path, flags, mode));
}

int close(int fd) {
    ensure_loaded();
    bool device = false;
    uint32_t n = 0;
    {
        Locked locked;
        for (int &slot : state.input_fds)
            if (slot == fd)
                slot = -1;
        // The number is forgotten before it is really closed. Once closed, another thread's open
        // may receive the same number, and forgetting it afterwards would erase the new owner's
        // entry.
        device = is_device_fd(fd);
        if (device) {
            forget_fd(fd);
            n = ++state.closes;
        }
    }
    // Called outside the lock, so a slow close does not hold up other threads or keep signals
    // blocked.
    const int result = FBSIM_REAL(CloseFn, close)(fd);
    if (!device)
        return result;
    // Declared before the lock, hence destroyed after it: the errno of the real close, or the one
    // chosen below, is the last thing written.
    KeptErrno kept;
    Locked locked;
    const bool fault = fault_hits(FAULT_CLOSE, n);
    log_line("close fd=%d%s", fd, fault ? " fault" : "");
    // The descriptor is already gone at this point; the fault changes only what the caller is
    // told. EIO goes into the kept value because a direct write to errno would be undone by the
    // destructor.
    if (fault)
        kept.value = EIO;
    return fault ? -1 : result;
}

int ioctl(int fd, unsigned long request, ...) __THROW {
    ensure_loaded();
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (state.config.active) {
        // Handled before the lock is taken, because vt_getstate takes it itself and would
        // deadlock. With vt 0 the request goes on like any other.
        if (request == VT_GETSTATE && state.config.vt != 0)
            return vt_getstate(fd, argument);
        Locked locked;
        if (is_device_fd(fd))
            return device_ioctl(fd, request, argument);
    }
    // The lock's scope has ended, so an ioctl that blocks on some other descriptor does not stall
    // the simulation.
    return FBSIM_REAL(IoctlFn, ioctl)(fd, request, argument);
}

} // extern "C"
