// A small program for the self-tests of the test support: it uses the framebuffer, the
// terminal and an input file the way the viewer does, one behaviour per command.
//
//   fb_probe frames N       writes N frames (packed, or row by row on a padded or
//                           panned device), closes and repaints; pixel (x, y) of frame k
//                           holds probe_pixel(k, x, y)
//   fb_probe keys           raw input; prints "read N: hex..." per read; "q" restores
//                           the terminal and exits 0, "x" exits 3 without restoring
//   fb_probe vt             prints fd 0's device number, then "active=N" (or
//                           "vt_getstate failed") for each byte read
//   fb_probe load PATH      the load sequence of an input file; exit 2 to 5 on failure
//   fb_probe args A...      prints its arguments and whether stdin is a terminal
//   fb_probe flood N        writes N bytes to stdout
//   fb_probe hang           never ends by itself
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/vt.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/probe_pixel.h"

namespace {

struct Screen {
    fb_var_screeninfo var;
    fb_fix_screeninfo fix;
};

int fail(const char *what, int status) {
    std::printf("%s failed\n", what);
    return status;
}

int probe_screen(Screen &screen) {
    const int fd = open("/dev/fb0", O_RDWR);
    if (fd < 0)
        return fail("open", 10);
    const bool probed = ioctl(fd, FBIOGET_VSCREENINFO, &screen.var) == 0;
    if (probed && ioctl(fd, FBIOGET_FSCREENINFO, &screen.fix) != 0)
        screen.fix.line_length = screen.var.xres * screen.var.bits_per_pixel / 8;
    close(fd);
    return probed ? 0 : fail("vscreeninfo", 11);
}

std::vector<uint8_t> frame_row(const Screen &screen, unsigned frame, unsigned y) {
    const unsigned pixel_bytes = screen.var.bits_per_pixel / 8;
    std::vector<uint8_t> row(size_t{screen.var.xres} * pixel_bytes);
    for (unsigned x = 0; x < screen.var.xres; ++x) {
        const uint32_t value = probe_pixel(frame, x, y);
        std::memcpy(&row[size_t{x} * pixel_bytes], &value, pixel_bytes);
    }
    return row;
}

bool write_at(FILE *stream, long position, const std::vector<uint8_t> &bytes) {
    if (std::fseek(stream, position, SEEK_SET) != 0)
        return fail("seek", 0) != 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size())
        return fail("write", 0) != 0;
    return true;
}

bool write_frame(FILE *stream, const Screen &screen, unsigned frame) {
    const unsigned pixel_bytes = screen.var.bits_per_pixel / 8;
    const bool packed = screen.fix.line_length == screen.var.xres * pixel_bytes &&
                        screen.var.xoffset == 0 && screen.var.yoffset == 0;
    std::vector<uint8_t> whole;
    for (unsigned y = 0; y < screen.var.yres; ++y) {
        const std::vector<uint8_t> row = frame_row(screen, frame, y);
        const long position = static_cast<long>((screen.var.yoffset + y) * screen.fix.line_length +
                                                screen.var.xoffset * pixel_bytes);
        if (packed)
            whole.insert(whole.end(), row.begin(), row.end());
        else if (!write_at(stream, position, row))
            return false;
    }
    return !packed || write_at(stream, 0, whole);
}

void repaint() {
    const int fd = open("/dev/fb0", O_RDWR);
    if (fd < 0)
        return;
    fb_var_screeninfo var{};
    if (ioctl(fd, FBIOGET_VSCREENINFO, &var) == 0) {
        var.transp.msb_right ^= 1;
        ioctl(fd, FBIOPUT_VSCREENINFO, &var);
        var.transp.msb_right ^= 1;
        ioctl(fd, FBIOPUT_VSCREENINFO, &var);
    }
    close(fd);
}

int run_frames(unsigned count) {
    Screen screen{};
    if (const int status = probe_screen(screen))
        return status;
    FILE *stream = std::fopen("/dev/fb0", "r+b");
    if (stream == nullptr)
        return fail("fopen", 12);
    for (unsigned frame = 1; frame <= count; ++frame) {
        if (!write_frame(stream, screen, frame)) {
            std::fclose(stream);
            return 13;
        }
    }
    if (std::fclose(stream) != 0)
        return fail("fclose", 14);
    repaint();
    std::printf("frames done\n");
    return 0;
}

void print_read(const unsigned char *bytes, ssize_t count) {
    std::printf("read %zd:", count);
    for (ssize_t i = 0; i < count; ++i)
        std::printf(" %02x", bytes[i]);
    std::printf("\n");
    std::fflush(stdout);
}

// Keystrokes one read each, without echo, where stdin is a terminal.
bool go_raw(termios &saved) {
    if (tcgetattr(0, &saved) != 0)
        return false;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(0, TCSANOW, &raw) == 0;
}

int run_keys() {
    termios saved{};
    if (!go_raw(saved))
        return fail("tcgetattr", 2);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        unsigned char bytes[16];
        const ssize_t count = read(0, bytes, sizeof bytes);
        if (count <= 0)
            return fail("read", 4);
        print_read(bytes, count);
        if (bytes[0] == 'q')
            return tcsetattr(0, TCSANOW, &saved) == 0 ? 0 : 1;
        if (bytes[0] == 'x')
            return 3;
    }
}

int run_vt() {
    termios saved{};
    go_raw(saved);
    struct stat info {};
    fstat(0, &info);
    std::printf("fd0 %s %u:%u\n", S_ISCHR(info.st_mode) ? "chr" : "other", major(info.st_rdev),
                minor(info.st_rdev));
    std::fflush(stdout);
    unsigned char byte = 0;
    while (read(0, &byte, 1) == 1 && byte != 'q') {
        vt_stat vt{};
        if (ioctl(0, VT_GETSTATE, &vt) == 0)
            std::printf("active=%u\n", vt.v_active);
        else
            std::printf("vt_getstate failed\n");
        std::fflush(stdout);
    }
    return 0;
}

int run_load(const char *path) {
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return fail("fopen", 2);
    int status = 0;
    off_t size = -1;
    if (fseeko(file, 0, SEEK_END) != 0)
        status = fail("seek_end", 3);
    else if ((size = ftello(file)) < 0)
        status = fail("tell", 4);
    else if (fseeko(file, 0, SEEK_SET) != 0)
        status = fail("seek_start", 3);
    std::vector<char> bytes(status == 0 ? static_cast<size_t>(size) : 0);
    if (status == 0 && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        status = fail("read", 3);
    if (std::fclose(file) != 0)
        status = fail("fclose", 5);
    if (status == 0)
        std::printf("size %lld\n", static_cast<long long>(size));
    return status;
}

int run_args(int argc, char **argv) {
    std::printf("%d arguments\n", argc - 2);
    for (int i = 2; i < argc; ++i)
        std::printf("[%s]\n", argv[i]);
    std::printf("stdin tty %d\n", isatty(0));
    std::fprintf(stderr, "to stderr\n");
    return 0;
}

int run_flood(unsigned long count) {
    std::string block(4096, 'z');
    for (unsigned long left = count; left > 0;) {
        const size_t part = left < block.size() ? left : block.size();
        if (write(1, block.data(), part) != static_cast<ssize_t>(part))
            return 1;
        left -= part;
    }
    return 0;
}

int run_hang() {
    std::printf("hanging\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "frames" && argc > 2)
        return run_frames(static_cast<unsigned>(std::atoi(argv[2])));
    if (command == "keys")
        return run_keys();
    if (command == "vt")
        return run_vt();
    if (command == "load" && argc > 2)
        return run_load(argv[2]);
    if (command == "args")
        return run_args(argc, argv);
    if (command == "flood" && argc > 2)
        return run_flood(std::strtoul(argv[2], nullptr, 10));
    if (command == "hang")
        return run_hang();
    std::printf("fb_probe: unknown command\n");
    return 64;
}
