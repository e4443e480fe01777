// Inside the fbsim library: its configuration, its state and the calls it passes on.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <linux/fb.h>
#include <pthread.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <termios.h>

namespace fbsim {

// ---- The next definition of an intercepted function (libc, or a sanitizer's) ----

template <typename Function> Function next_function(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Looked up once per name; every call of the library itself goes through these, never
// through its own interceptors.
#define FBSIM_REAL(type, name)                                                                     \
    ([] {                                                                                          \
        static const auto function = ::fbsim::next_function<type>(#name);                          \
        return function;                                                                           \
    }())

using OpenFn = int (*)(const char *, int, ...);
using CloseFn = int (*)(int);
using FopenFn = FILE *(*)(const char *, const char *);
using FcloseFn = int (*)(FILE *);
using FseekoFn = int (*)(FILE *, off_t, int);
using FtelloFn = off_t (*)(FILE *);
using FwriteFn = size_t (*)(const void *, size_t, size_t, FILE *);
using FflushFn = int (*)(FILE *);
using Open2Fn = int (*)(const char *, int);
using OpenatFn = int (*)(int, const char *, int, ...);
using IoctlFn = int (*)(int, unsigned long, ...);
using FseekFn = int (*)(FILE *, long, int);
using Fseeko64Fn = int (*)(FILE *, off64_t, int);
using FtellFn = long (*)(FILE *);
using Ftello64Fn = off64_t (*)(FILE *);
using FreadFn = size_t (*)(void *, size_t, size_t, FILE *);
using PreadFn = ssize_t (*)(int, void *, size_t, off_t);
using Pread64Fn = ssize_t (*)(int, void *, size_t, off64_t);
using FdopenFn = FILE *(*)(int, const char *);
using PwriteFn = ssize_t (*)(int, const void *, size_t, off_t);
using PwritevFn = ssize_t (*)(int, const struct iovec *, int, off_t);
using ReadFn = ssize_t (*)(int, void *, size_t);
using TcsetattrFn = int (*)(int, int, const struct termios *);

// ---- Configuration ----

enum DeviceFault {
    FAULT_OPEN,
    FAULT_VSCREENINFO,
    FAULT_FSCREENINFO,
    FAULT_PUT,
    FAULT_FOPEN,
    FAULT_SEEK,
    FAULT_WRITE,
    FAULT_FCLOSE,
    FAULT_CLOSE,
    FAULT_VT,
    FAULT_THREAD,
    FAULT_TCSETATTR,
    DEVICE_FAULT_COUNT
};

enum InputFault {
    INPUT_FOPEN,
    INPUT_SEEK_END,
    INPUT_TELL,
    INPUT_SEEK_START,
    INPUT_READ,
    INPUT_FCLOSE,
    INPUT_FAULT_COUNT
};

constexpr unsigned PATH_CAPACITY = 4096;
constexpr unsigned DIR_CAPACITY = 3072; // room left for a file name after it

struct Config {
    bool active; // FBSIM_DIR is set
    char dir[DIR_CAPACITY];
    fb_var_screeninfo var;
    fb_fix_screeninfo fix;
    uint32_t fault_from[DEVICE_FAULT_COUNT]; // 0: off; N: the N-th and later fail
    unsigned vt;                             // 0: no virtual terminal
    unsigned active_vt;
    char input_path[PATH_CAPACITY]; // empty: no input file watched
    bool input_fault[INPUT_FAULT_COUNT];
    bool has_input_size;
    unsigned long long input_size;
    bool has_reported_line_length;
    uint32_t reported_line_length; // what FBIOGET_FSCREENINFO says, not how memory is laid out
    int raise_when;                // RAISE_NONE, RAISE_BEFORE or RAISE_AFTER
    uint32_t raise_at;             // the n-th tcsetattr
    int raise_signal;
    uint32_t empty_reads; // the first reads of descriptor 0 that return 0 bytes
};

enum RaiseWhen { RAISE_NONE, RAISE_BEFORE, RAISE_AFTER };

// Fills the configuration from the environment; false (after a message on stderr) for a
// bad value.
bool read_config(Config &config);

// ---- State ----

constexpr unsigned MAX_DEVICE_FDS = 16;
constexpr unsigned MAX_STREAMS = 8;

struct DeviceStream {
    FILE *stream;
    long long last_seek; // -1: none yet
};

struct InputStream {
    FILE *stream;
    bool at_end; // the last seek went to the end
};

struct State {
    Config config;
    fb_var_screeninfo var;       // what a get returns now
    fb_var_screeninfo last_read; // what the last get returned
    bool has_last_read;
    uint32_t opens, closes, vgets, fgets, puts, pans, fopens, fcloses, vt_calls, threads;
    uint32_t tcsetattrs, stdin_reads;
    int input_fds[MAX_STREAMS];     // input opened as a descriptor, until fdopen takes it
    long long last_pwrite;          // where the last positioned write began, -1 before any
    int device_fds[MAX_DEVICE_FDS]; // -1: free slot
    DeviceStream streams[MAX_STREAMS];
    InputStream inputs[MAX_STREAMS];
    uint32_t frame;       // the frame being written, 0 before the first
    uint64_t frame_bytes; // written so far in this frame
    bool frame_complete;
    int log_fd;
};

extern State state;
extern pthread_mutex_t state_lock;

// Reads the configuration on first use (interceptors may run before the constructor).
void ensure_loaded();

// Signals wait while the lock is held: a handler that touches the device (the viewer
// repaints the console from its signal handlers) would otherwise find the lock taken by
// the very thread it interrupted, and never get it.
struct Locked {
    sigset_t saved;
    Locked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved);
        pthread_mutex_lock(&state_lock);
    }
    ~Locked() {
        pthread_mutex_unlock(&state_lock);
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

bool fault_hits(DeviceFault fault, uint32_t count);
void path_in_dir(char *out, const char *name);

// ---- Log and files ----

void log_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
void write_screen_file();
// The active terminal from its file; false when the file holds no number.
bool read_active_vt(unsigned &active);
void write_active_vt(unsigned active);

// ---- Device descriptors and streams (caller holds state_lock) ----

bool is_device_path(const char *path);
bool is_device_fd(int fd);
void track_fd(int fd);
void forget_fd(int fd);
DeviceStream *find_stream(FILE *stream);
InputStream *find_input(FILE *stream);
bool is_input_path(const char *path);
// Opening the input as a descriptor (fault "fopen" applies), and taking such a
// descriptor into a stream with fdopen.
int input_open(const char *path, int flags, mode_t mode, OpenFn next);

uint64_t frame_size();
void begin_frame();
// Adds to the frame being written; logs "frame n=N" once it is complete.
void count_frame_bytes(uint64_t bytes);
// How many of the bytes [start, start + length) of device memory lie on the visible screen.
uint64_t visible_bytes(uint64_t start, uint64_t length);

// ---- Virtual terminal ----

// Answers VT_GETSTATE (takes state_lock itself).
int vt_getstate(int fd, void *argument);

} // namespace fbsim
