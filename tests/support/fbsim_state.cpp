// The simulated device's state, its files in FBSIM_DIR and its log.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "support/fbsim.h"
#include "support/fbsim_state.h"

namespace fbsim {

State state;
pthread_mutex_t state_lock = PTHREAD_MUTEX_INITIALIZER;

namespace {

pthread_once_t load_once = PTHREAD_ONCE_INIT;

// Kept above the standard descriptors: a program started with one of them closed must
// find it closed, not holding the stand-in's log.
int open_in_dir(const char *name, int flags) {
    char path[PATH_CAPACITY];
    path_in_dir(path, name);
    const int fd = FBSIM_REAL(OpenFn, open)(path, flags | O_CLOEXEC, 0644);
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    FBSIM_REAL(CloseFn, close)(fd);
    return moved;
}

// The whole of a small file written at once, replacing the old one in one step so that
// a reader never sees half of it.
void replace_file(const char *name, const char *text) {
    // The extra 8 bytes leave room for the ".new" suffix behind a target of full length.
    char temporary[PATH_CAPACITY + 8];
    char target[PATH_CAPACITY];
    path_in_dir(target, name);
    std::snprintf(temporary, sizeof temporary, "%s.new", target);
    const int fd =
        FBSIM_REAL(OpenFn, open)(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const ssize_t written = write(fd, text, std::strlen(text));
    FBSIM_REAL(CloseFn, close)(fd);
    // The temporary file lies in the same directory, so the rename replaces the target atomically.
    // If the open or the write fails, the old file stays as it was.
    if (written >= 0)
        rename(temporary, target);
}

uint64_t memory_size() {
    // Widened before multiplying: 65536 bytes a line times 65536 lines would wrap to 0 in 32 bits.
    return uint64_t{state.config.fix.line_length} * state.config.var.yres_virtual;
}

// The device memory is made once per configuration: a second process started with the
// same environment (a sanitizer's symbolizer, say) keeps what is there.
void prepare_memory(bool fresh) {
    const int fd = open_in_dir(MEMORY_FILE, O_RDWR | O_CREAT);
    if (fd < 0)
        return;
    // Cutting to 0 and then growing the file makes every byte read as zero. Without the cut,
    // setting the same size again keeps the contents.
    if (fresh && ftruncate(fd, 0) != 0)
        std::fprintf(stderr, "fbsim: cannot empty the device memory\n");
    if (ftruncate(fd, static_cast<off_t>(memory_size())) != 0)
        std::fprintf(stderr, "fbsim: cannot size the device memory\n");
    FBSIM_REAL(CloseFn, close)(fd);
}

// Both callers hold state_lock. Everything but the configuration is wiped, so descriptors and
// streams opened earlier are no longer recognised as the device or the input.
void reset_state(bool fresh) {
    if (state.log_fd >= 0)
        FBSIM_REAL(CloseFn, close)(state.log_fd);
    const Config config = state.config;
    state = State{};
    state.config = config;
    state.var = config.var;
    // Free slots need -1, because the zeros left by the wipe would stand for descriptor 0.
    for (int &fd : state.device_fds)
        fd = -1;
    for (int &fd : state.input_fds)
        fd = -1;
    state.last_pwrite = -1;
    state.log_fd = -1;
    if (!config.active)
        return;
    // Append mode lets several processes share one log without overwriting each other's lines;
    // only a reload empties it.
    state.log_fd = open_in_dir(LOG_FILE, O_WRONLY | O_CREAT | O_APPEND | (fresh ? O_TRUNC : 0));
    prepare_memory(fresh);
    write_screen_file();
    if (config.vt != 0) {
        char path[PATH_CAPACITY];
        path_in_dir(path, ACTIVE_VT_FILE);
        // A process that merely starts keeps the terminal number already in the file; a reload
        // writes the configured one again.
        if (fresh || access(path, F_OK) != 0)
            write_active_vt(config.active_vt);
    }
}

// Runs inside pthread_once, so nothing called from here may enter an interceptor: that would call
// ensure_loaded and wait for this very call to finish.
void load() {
    Locked locked;
    if (!read_config(state.config))
        _exit(FBSIM_BAD_CONFIG_EXIT);
    // The static state starts zero-filled, and reset_state would take log_fd 0 for an open log and
    // close standard input.
    state.log_fd = -1;
    reset_state(false);
}

// Makes the files in the directory exist before main, even if the program never calls an
// intercepted function.
__attribute__((constructor)) void load_at_start() {
    ensure_loaded();
}

} // namespace

void ensure_loaded() {
    pthread_once(&load_once, load);
}

// The buffer must hold PATH_CAPACITY bytes; a longer result is cut and still terminated.
void path_in_dir(char *out, const char *name) {
    std::snprintf(out, PATH_CAPACITY, "%s/%s", state.config.dir, name);
}

bool fault_hits(DeviceFault fault, uint32_t count) {
    const uint32_t from = state.config.fault_from[fault];
    // Counts start at 1. With from = 3, calls 1 and 2 succeed and the third and later ones fail; 0
    // turns the fault off.
    return from != 0 && count >= from;
}

void log_line(const char *format, ...) {
    if (state.log_fd < 0)
        return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    // Leaves room for the newline. A 600-character message is cut to 510 characters and written as
    // 511 bytes, in one write so that the line stays whole.
    size_t size = static_cast<size_t>(length) < sizeof line - 2 ? length : sizeof line - 2;
    line[size++] = '\n';
    if (write(state.log_fd, line, size) != static_cast<ssize_t>(size))
        std::fprintf(stderr, "fbsim: the log is not written\n");
}

void write_screen_file() {
    const fb_var_screeninfo &var = state.var;
    char text[256];
    std::snprintf(text, sizeof text,
                  "xres=%u yres=%u bpp=%u line_length=%u xoffset=%u yoffset=%u\n", var.xres,
                  var.yres, var.bits_per_pixel, state.config.fix.line_length, var.xoffset,
                  var.yoffset);
    replace_file(SCREEN_FILE, text);
}

bool read_active_vt(unsigned &active) {
    const int fd = open_in_dir(ACTIVE_VT_FILE, O_RDONLY);
    if (fd < 0)
        return false;
    char text[32] = {};
    const ssize_t length = read(fd, text, sizeof text - 1);
    FBSIM_REAL(CloseFn, close)(fd);
    char *end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 10);
    // Accepts digits ended by a newline or the end of the text: "7\n" gives 7, while "7x", "64"
    // and an empty file are refused and leave the caller's variable unchanged.
    if (length <= 0 || end == text || (*end != '\0' && *end != '\n') || number > 63)
        return false;
    active = static_cast<unsigned>(number);
    return true;
}

void write_active_vt(unsigned active) {
    char text[32];
    std::snprintf(text, sizeof text, "%u\n", active);
    replace_file(ACTIVE_VT_FILE, text);
}

bool is_device_path(const char *path) {
    return state.config.active && path != nullptr && std::strcmp(path, DEVICE_PATH) == 0;
}

bool is_device_fd(int fd) {
    for (int tracked : state.device_fds)
        if (fd >= 0 && tracked == fd)
            return true;
    return false;
}

void track_fd(int fd) {
    for (int &slot : state.device_fds) {
        if (slot == -1) {
            slot = fd;
            return;
        }
    }
}

void forget_fd(int fd) {
    for (int &slot : state.device_fds)
        if (slot == fd)
            slot = -1;
}

DeviceStream *find_stream(FILE *stream) {
    for (DeviceStream &entry : state.streams)
        if (stream != nullptr && entry.stream == stream)
            return &entry;
    return nullptr;
}

InputStream *find_input(FILE *stream) {
    for (InputStream &entry : state.inputs)
        if (stream != nullptr && entry.stream == stream)
            return &entry;
    return nullptr;
}

bool is_input_path(const char *path) {
    return state.config.active && path != nullptr && state.config.input_path[0] != '\0' &&
           std::strcmp(path, state.config.input_path) == 0;
}

void begin_frame() {
    ++state.frame;
    state.frame_bytes = 0;
    state.frame_complete = false;
}

void count_frame_bytes(uint64_t bytes) {
    state.frame_bytes += bytes;
    // The flag makes the log line appear once per frame. At 640x480 and 32 bits a frame is 1228800
    // bytes, so the second of two 614400-byte writes completes it. A frame size of 0 is excluded,
    // as it would be complete at once.
    if (!state.frame_complete && frame_size() > 0 && state.frame_bytes >= frame_size()) {
        state.frame_complete = true;
        log_line("frame n=%u", state.frame);
    }
}

uint64_t visible_bytes(uint64_t start, uint64_t length) {
    const uint64_t line = state.config.fix.line_length;
    // Bits are rounded up to whole bytes: 15 bits take 2.
    const uint64_t pixel = (state.var.bits_per_pixel + 7) / 8;
    if (length == 0 || line == 0)
        return 0;
    const uint64_t end = start + length;
    const uint64_t first_line = start / line > state.var.yoffset ? start / line : state.var.yoffset;
    const uint64_t last_visible = uint64_t{state.var.yoffset} + state.var.yres;
    uint64_t total = 0;
    // Clips the range against the visible part of each line. With 100-byte lines, 2-byte pixels,
    // xoffset 5, xres 10, yoffset 1 and yres 2, the visible parts are 110-130 and 210-230; start
    // 120 and length 100 cover 10 bytes of each, 20 in all.
    for (uint64_t y = first_line; y < last_visible && y * line < end; ++y) {
        const uint64_t from = y * line + uint64_t{state.var.xoffset} * pixel;
        const uint64_t to = from + uint64_t{state.var.xres} * pixel;
        const uint64_t a = from > start ? from : start;
        const uint64_t b = to < end ? to : end;
        if (b > a)
            total += b - a;
    }
    return total;
}

uint64_t frame_size() {
    // Counts visible pixels only, without the padding at line ends.
    return uint64_t{state.var.xres} * state.var.yres * ((state.var.bits_per_pixel + 7) / 8);
}

} // namespace fbsim

extern "C" __attribute__((visibility("default"))) int fbsim_reload() {
    using namespace fbsim;
    // Must precede the lock, since a first load takes the lock itself.
    ensure_loaded();
    Locked locked;
    const bool good = read_config(state.config);
    // A bad configuration leaves the simulation inactive instead of half filled, and device paths
    // then go to the real calls.
    if (!good)
        state.config = Config{};
    reset_state(true);
    return good ? 0 : -1;
}
