// Buffered streams: the device stream with its frames, and the watched input file.
#include <cerrno>
#include <cstring>

#include "support/fbsim.h"
#include "support/fbsim_state.h"

namespace fbsim {
namespace {

// Replaces the C library's stream calls and sorts each stream into the simulated device, the
// watched input or anything else, which goes on to the real function. The extern "C" wrappers at
// the end look the stream up in the shared state, directly or through the any_ helpers, and the
// device_ and input_ functions then log the call, inject faults and do the real work. Lookups and
// changes of that state need the Locked guard. Logging can disturb errno, so KeptErrno is declared
// right after a real call and puts the caller's errno back when its scope ends.
struct KeptErrno {
    int value = errno;
    // What is restored is value, not the original errno: device_write and closed_stream overwrite
    // it with EIO to report an injected fault.
    ~KeptErrno() { errno = value; }
};

// ---- The device stream ----

// Opening a device never truncates it: every writing mode becomes "r+b".
FILE *device_fopen(const char *mode) {
    Locked locked;
    // Counted before the fault is tested, so n numbers the attempts, including those that fail.
    const uint32_t n = ++state.fopens;
    if (fault_hits(FAULT_FOPEN, n)) {
        log_line("fopen n=%u mode=%s fault", n, mode);
        errno = ENODEV;
        return nullptr;
    }
    char path[PATH_CAPACITY];
    path_in_dir(path, MEMORY_FILE);
    // A plus sign anywhere asks for writing, so "r" and "rb" become "rb", while "rb+", "w" and
    // "ab" become "r+b".
    const bool read_only = std::strchr(mode, '+') == nullptr && mode[0] == 'r';
    FILE *stream = FBSIM_REAL(FopenFn, fopen)(path, read_only ? "rb" : "r+b");
    KeptErrno kept;
    DeviceStream *slot = nullptr;
    // The first free slot wins. Without one the stream is still returned, but later calls no
    // longer recognize it as the device.
    for (DeviceStream &entry : state.streams)
        if (slot == nullptr && entry.stream == nullptr)
            slot = &entry;
    // A last_seek of -1 lies below position 0, so the first seek on a new stream does not count as
    // a jump back; it opens a frame only while state.frame is 0.
    if (stream != nullptr && slot != nullptr) {
        *slot = {stream, -1};
        track_fd(fileno(stream));
    }
    log_line("fopen n=%u fd=%d mode=%s", n, stream ? fileno(stream) : -1, mode);
    return stream;
}

// Works out the absolute position before the stream moves. SEEK_END counts from the configured
// memory size, so 3000 bytes per line and 55 virtual lines with offset 0 give 165000; the cast
// widens the product before it can wrap at 32 bits.
long long seek_target(FILE *stream, long long offset, int whence) {
    if (whence == SEEK_CUR)
        return FBSIM_REAL(FtelloFn, ftello)(stream) + offset;
    if (whence == SEEK_END)
        return static_cast<long long>(state.config.fix.line_length) *
                   state.config.var.yres_virtual +
               offset;
    return offset;
}

// Finds frame borders from the positions alone: a seek that does not go forward starts a new
// frame. Rows at 48, 88 and 128 belong to one frame, and the next seek to 48 opens another because
// 48 <= 128. The frame must begin before the fault is tested, since seek faults are chosen by
// frame number.
int device_seek(DeviceStream &entry, long long offset, int whence) {
    const long long target = seek_target(entry.stream, offset, whence);
    if (state.frame == 0 || target <= entry.last_seek)
        begin_frame();
    // Recorded even if the seek fails below, so a retry at the same position counts as a new
    // frame.
    entry.last_seek = target;
    if (fault_hits(FAULT_SEEK, state.frame)) {
        log_line("fseek frame=%u pos=%lld whence=%d fault", state.frame, target, whence);
        errno = EIO;
        return -1;
    }
    const int result = FBSIM_REAL(FseekoFn, fseeko)(entry.stream, offset, whence);
    KeptErrno kept;
    log_line("fseek frame=%u pos=%lld whence=%d%s", state.frame, target, whence,
             result != 0 ? " failed" : "");
    return result;
}

// Flushed at once: the memory file shows every frame as soon as it is handed over.
size_t device_write(DeviceStream &entry, const void *data, size_t size, size_t count) {
    // A program that writes without seeking first still gets a frame to count its bytes in.
    if (state.frame == 0)
        begin_frame();
    // Taken before the write, which moves the position.
    const long long offset = FBSIM_REAL(FtelloFn, ftello)(entry.stream);
    const bool fault = fault_hits(FAULT_WRITE, state.frame);
    // A fault halves the item count, rounding down: 100 items become 50, and a single item becomes
    // 0. The shortened write really happens, so memory agrees with the returned count.
    const size_t asked = fault ? count / 2 : count;
    const size_t written = FBSIM_REAL(FwriteFn, fwrite)(data, size, asked, entry.stream);
    // Saved before the flush, so that the caller sees the errno of the write.
    KeptErrno kept;
    FBSIM_REAL(FflushFn, fflush)(entry.stream);
    log_line("fwrite frame=%u offset=%lld length=%zu written=%zu%s", state.frame, offset,
             size * count, size * written, fault ? " fault" : "");
    // Counts what was really written, so a shortened write may leave the frame incomplete.
    count_frame_bytes(uint64_t{size} * written);
    if (fault)
        kept.value = EIO;
    return written;
}

// ---- The input file ----

FILE *input_fopen(const char *path, const char *mode) {
    Locked locked;
    // Input faults are plain switches without a number: while this one is set, each open of the
    // input fails.
    if (state.config.input_fault[INPUT_FOPEN]) {
        log_line("input_fopen mode=%s fault", mode);
        errno = EACCES;
        return nullptr;
    }
    // The mode goes through unchanged, unlike for the device.
    FILE *stream = FBSIM_REAL(FopenFn, fopen)(path, mode);
    KeptErrno kept;
    InputStream *slot = nullptr;
    for (InputStream &entry : state.inputs)
        if (slot == nullptr && entry.stream == nullptr)
            slot = &entry;
    if (stream != nullptr && slot != nullptr)
        *slot = {stream, false};
    log_line("input_fopen mode=%s%s", mode, stream ? "" : " failed");
    return stream;
}

// The caller must hold the lock. With no free slot the stream stays unwatched and its calls pass
// through.
void watch_input_stream(FILE *stream) {
    InputStream *slot = nullptr;
    for (InputStream &entry : state.inputs)
        if (slot == nullptr && entry.stream == nullptr)
            slot = &entry;
    if (slot != nullptr)
        *slot = {stream, false};
}

// A stream made from a descriptor that input_open handed out is the input's stream.
FILE *any_fdopen(int fd, const char *mode) {
    FILE *stream = FBSIM_REAL(FdopenFn, fdopen)(fd, mode);
    if (stream == nullptr)
        return nullptr;
    KeptErrno kept;
    Locked locked;
    for (int &slot : state.input_fds) {
        if (slot == fd) {
            // Once the stream owns the descriptor the number is dropped, so a later fdopen of a
            // reused number is not mistaken for the input.
            slot = -1;
            watch_input_stream(stream);
            log_line("input_fdopen mode=%s", mode);
        }
    }
    return stream;
}

// Two moves can fail: any seek from the end, and a return to position 0 with SEEK_SET. A seek to
// position 10, for instance, meets neither fault.
int input_seek(InputStream &entry, long long offset, int whence) {
    const bool to_end = whence == SEEK_END;
    const bool to_start = whence == SEEK_SET && offset == 0;
    const bool fault = (to_end && state.config.input_fault[INPUT_SEEK_END]) ||
                       (to_start && state.config.input_fault[INPUT_SEEK_START]);
    log_line("input_seek pos=%lld whence=%d%s", offset, whence, fault ? " fault" : "");
    if (fault) {
        errno = EIO;
        return -1;
    }
    const int result = FBSIM_REAL(FseekoFn, fseeko)(entry.stream, offset, whence);
    // Only a successful seek to the exact end sets the mark that lets input_tell report the
    // configured size; another real seek clears it again.
    entry.at_end = result == 0 && to_end && offset == 0;
    return result;
}

long long input_tell(InputStream &entry) {
    if (state.config.input_fault[INPUT_TELL]) {
        log_line("input_tell fault");
        errno = EIO;
        return -1;
    }
    // The chosen size replaces the position just at the end: a 10-byte file can report 0x100000010
    // there and still report 0 at its start.
    const long long position = entry.at_end && state.config.has_input_size
                                   ? static_cast<long long>(state.config.input_size)
                                   : FBSIM_REAL(FtelloFn, ftello)(entry.stream);
    KeptErrno kept;
    log_line("input_tell pos=%lld", position);
    return position;
}

size_t input_read(InputStream &entry, void *data, size_t size, size_t count) {
    // The test for count > 0 keeps count - 1 from wrapping to a huge size_t.
    const bool fault = state.config.input_fault[INPUT_READ] && count > 0;
    const size_t got =
        FBSIM_REAL(FreadFn, fread)(data, size, fault ? count - 1 : count, entry.stream);
    KeptErrno kept;
    log_line("input_read asked=%zu read=%zu%s", count, got, fault ? " fault" : "");
    return got;
}

// The viewer reads the input in slices with pread on the stream's descriptor: a read fault
// makes every slice one byte short, as it makes a whole fread one item short.
InputStream *find_input_fd(int fd) {
    // The caller must hold the lock, as streams may be forgotten meanwhile.
    for (InputStream &entry : state.inputs)
        if (entry.stream != nullptr && fileno(entry.stream) == fd)
            return &entry;
    return nullptr;
}

template <typename Next>
ssize_t any_pread(int fd, void *data, size_t count, long long offset, Next next) {
    ensure_loaded();
    bool fault = false;
    {
        Locked locked;
        if (find_input_fd(fd) == nullptr)
            return next(fd, data, count, offset);
        // Copied under the lock because the read below runs with the lock released.
        fault = state.config.input_fault[INPUT_READ] && count > 0;
    }
    const ssize_t got = next(fd, data, fault ? count - 1 : count, offset);
    // Declared before the lock and so destroyed after it, which puts errno back as the last step.
    KeptErrno kept;
    Locked locked;
    log_line("input_pread offset=%lld asked=%zu read=%zd%s", offset, count, got,
             fault ? " fault" : "");
    return got;
}

// ---- Common ----

enum StreamKind { STREAM_OTHER, STREAM_DEVICE, STREAM_INPUT };

// The stream is forgotten before it is closed: its address may come back at once from
// another fopen.
StreamKind forget_stream(FILE *stream, uint32_t &n) {
    Locked locked;
    if (DeviceStream *entry = find_stream(stream)) {
        // The descriptor can be asked for only while the stream is still open.
        forget_fd(fileno(stream));
        *entry = {nullptr, -1};
        // Numbers the device closes for closed_stream; for other kinds the caller's n stays as it
        // was.
        n = ++state.fcloses;
        return STREAM_DEVICE;
    }
    if (InputStream *entry = find_input(stream)) {
        *entry = {nullptr, false};
        return STREAM_INPUT;
    }
    return STREAM_OTHER;
}

// Runs after the real fclose and decides what the program is told. Device faults go by the number
// of the close, the input fault by its switch; either turns the result into EOF with EIO although
// the stream is gone.
int closed_stream(StreamKind kind, uint32_t n, int result) {
    KeptErrno kept;
    Locked locked;
    const bool fault = kind == STREAM_DEVICE ? fault_hits(FAULT_FCLOSE, n)
                                             : state.config.input_fault[INPUT_FCLOSE];
    if (kind == STREAM_DEVICE)
        log_line("fclose n=%u%s", n, fault ? " fault" : "");
    else
        log_line("input_fclose%s", fault ? " fault" : "");
    if (!fault)
        return result;
    kept.value = EIO;
    return EOF;
}

FILE *any_fopen(const char *path, const char *mode, FopenFn next) {
    ensure_loaded();
    if (is_device_path(path))
        return device_fopen(mode);
    if (is_input_path(path))
        return input_fopen(path, mode);
    FILE *stream = next(path, mode);
    if (stream != nullptr) {
        KeptErrno kept;
        Locked locked;
        // The descriptor number may have belonged to something tracked earlier, so it is dropped
        // before this unrelated file uses it.
        forget_fd(fileno(stream));
    }
    return stream;
}

// A tracked stream is handled under the lock; for others the lock is released before the real
// call. The wrappers widen their offset to long long, and next takes the type it came from, so
// nothing is lost on the way back.
template <typename Next> int any_seek(FILE *stream, long long offset, int whence, Next next) {
    ensure_loaded();
    {
        Locked locked;
        if (DeviceStream *entry = find_stream(stream))
            return device_seek(*entry, offset, whence);
        if (InputStream *entry = find_input(stream))
            return input_seek(*entry, offset, whence);
    }
    return next(stream, offset, whence);
}

// Device streams are not looked up here: their real position is already the right answer.
template <typename Next> long long any_tell(FILE *stream, Next next) {
    ensure_loaded();
    {
        Locked locked;
        if (InputStream *entry = find_input(stream))
            return input_tell(*entry);
    }
    return next(stream);
}

} // namespace

int input_open(const char *path, int flags, mode_t mode, OpenFn next) {
    Locked locked;
    if (state.config.input_fault[INPUT_FOPEN]) {
        log_line("input_open flags=0x%x fault", static_cast<unsigned>(flags));
        errno = EACCES;
        return -1;
    }
    const int fd = next(path, flags, mode);
    KeptErrno kept;
    if (fd >= 0) {
        forget_fd(fd);
        // The descriptor waits in the first free slot until any_fdopen turns it into a watched
        // stream.
        for (int &slot : state.input_fds) {
            if (slot == -1) {
                slot = fd;
                break;
            }
        }
    }
    log_line("input_open flags=0x%x%s", static_cast<unsigned>(flags), fd >= 0 ? "" : " failed");
    return fd;
}

} // namespace fbsim

using namespace fbsim;

extern "C" {

FILE *fopen(const char *path, const char *mode) {
    return any_fopen(path, mode, FBSIM_REAL(FopenFn, fopen));
}

FILE *fopen64(const char *path, const char *mode) {
    // The real fopen64 serves unrelated files; the device and the input are opened with the real
    // fopen either way.
    return any_fopen(path, mode, FBSIM_REAL(FopenFn, fopen64));
}

FILE *fdopen(int fd, const char *mode) {
    ensure_loaded();
    return any_fdopen(fd, mode);
}

// Three steps in a fixed order: forget the stream, close it for real, then log and perhaps report
// a fault. The real close happens even when a failure is reported, so nothing leaks.
int fclose(FILE *stream) {
    ensure_loaded();
    uint32_t n = 0;
    const StreamKind kind = forget_stream(stream, n);
    const int result = FBSIM_REAL(FcloseFn, fclose)(stream);
    return kind == STREAM_OTHER ? result : closed_stream(kind, n, result);
}

int fseek(FILE *stream, long offset, int whence) {
    return any_seek(stream, offset, whence, FBSIM_REAL(FseekFn, fseek));
}

int fseeko(FILE *stream, off_t offset, int whence) {
    return any_seek(stream, offset, whence, FBSIM_REAL(FseekoFn, fseeko));
}

int fseeko64(FILE *stream, off64_t offset, int whence) {
    return any_seek(stream, offset, whence, FBSIM_REAL(Fseeko64Fn, fseeko64));
}

long ftell(FILE *stream) {
    return static_cast<long>(any_tell(stream, FBSIM_REAL(FtellFn, ftell)));
}

off_t ftello(FILE *stream) {
    return any_tell(stream, FBSIM_REAL(FtelloFn, ftello));
}

off64_t ftello64(FILE *stream) {
    return any_tell(stream, FBSIM_REAL(Ftello64Fn, ftello64));
}

size_t fwrite(const void *data, size_t size, size_t count, FILE *stream) {
    ensure_loaded();
    {
        // Held through the whole device write, so frame numbers, byte counts and log lines of
        // several threads stay in step.
        Locked locked;
        if (DeviceStream *entry = find_stream(stream))
            return device_write(*entry, data, size, count);
    }
    return FBSIM_REAL(FwriteFn, fwrite)(data, size, count, stream);
}

size_t fread(void *data, size_t size, size_t count, FILE *stream) {
    ensure_loaded();
    {
        Locked locked;
        if (InputStream *entry = find_input(stream))
            return input_read(*entry, data, size, count);
    }
    return FBSIM_REAL(FreadFn, fread)(data, size, count, stream);
}

ssize_t pread(int fd, void *data, size_t count, off_t offset) {
    return any_pread(fd, data, count, offset, FBSIM_REAL(PreadFn, pread));
}

ssize_t pread64(int fd, void *data, size_t count, off64_t offset) {
    return any_pread(fd, data, count, offset, FBSIM_REAL(Pread64Fn, pread64));
}

} // extern "C"
