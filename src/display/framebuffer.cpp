#include "display/framebuffer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr const char *FB_DEVICE = "/dev/fb0";

// Where the frame lands in device memory. A device whose lines are exactly a row of
// pixels and that is not panned takes the frame as one block from byte 0; otherwise
// each row is written at its place.
struct FramePlacement {
    bool packed;
    uint32_t line_length; // bytes per device line
    uint32_t xoffset;     // visible area's first column
    uint32_t yoffset;     // visible area's first line
};

// The rows of a padded or panned frame go out in one pwritev each time IOV_MAX allows:
// a row, then the bytes up to the next row's place (zeros: they lie outside the visible
// screen, in the line's padding or beside the panned window), then the next row. Lines
// without padding take the rows as one block.
constexpr int ROWS_PER_WRITE = (IOV_MAX + 1) / 2;

FILE *fb_stream = nullptr;
FramePlacement placement{true, 0, 0, 0};
uint8_t *row_gap = nullptr; // zeros, line_length - xres * 4 bytes, for a placed frame

void say(bool verbose, const char *message) {
    if (verbose)
        std::puts(message);
}

bool is_channel(const fb_bitfield &field, uint32_t offset) {
    return field.offset == offset && field.length == 8 && field.msb_right == 0;
}

// Only 32-bit XRGB 8888 is drawn; anything else is recorded as depth 0.
uint16_t probe_depth(const fb_var_screeninfo &var) {
    const bool xrgb8888 = is_channel(var.red, 16) && is_channel(var.green, 8) &&
                          is_channel(var.blue, 0) && var.bits_per_pixel == 32;
    return xrgb8888 ? 32 : 0;
}

// Real hardware often pads its lines, and a panned console shows a window of a taller
// virtual screen: both need the rows placed one by one. Without the fixed information,
// or with a line length that cannot hold a row (drivers that leave it 0), the frame is
// written packed.
FramePlacement probe_placement(int fd, const fb_var_screeninfo &var) {
    fb_fix_screeninfo fix{};
    if (ioctl(fd, FBIOGET_FSCREENINFO, &fix) != 0)
        return {true, 0, 0, 0};
    const uint64_t row_bytes = uint64_t{var.xres} * 4;
    if (fix.line_length < row_bytes)
        return {true, 0, 0, 0};
    const bool packed = fix.line_length == row_bytes && var.xoffset == 0 && var.yoffset == 0;
    return {packed, fix.line_length, var.xoffset, var.yoffset};
}

size_t frame_bytes(uint32_t xres, uint32_t yres, uint16_t depth) {
    return size_t{xres} * yres * (depth / 8);
}

// A device that cannot be positioned refuses a write at a place with one of these.
bool is_positioning_error(int error) {
    return error == ESPIPE || error == EINVAL;
}

Status check_written(ssize_t written, size_t count, bool verbose) {
    if (written < 0 && is_positioning_error(errno)) {
        say(verbose, "pixgrub: Could not move to the top of /dev/fb0");
        return ERR_REPORTED;
    }
    if (written < 0 || static_cast<size_t>(written) != count) {
        say(verbose, "pixgrub: Could not write to /dev/fb0");
        return ERR_REPORTED;
    }
    return ERR_NONE;
}

// Written straight to the device, past the stream's buffer, so that the whole frame is
// on the screen when the pass ends; a short write is not retried.
Status write_packed(const void *bytes, size_t count, bool verbose) {
    return check_written(pwrite(fileno(fb_stream), bytes, count, 0), count, verbose);
}

off_t row_position(uint32_t row) {
    return static_cast<off_t>((uint64_t{placement.yoffset} + row) * placement.line_length +
                              uint64_t{placement.xoffset} * 4);
}

// Rows first_row to first_row + rows - 1 with the gaps between them, in one call.
Status write_row_run(const uint32_t *back_buffer, uint32_t xres, uint32_t first_row, uint32_t rows,
                     bool verbose) {
    iovec parts[IOV_MAX];
    const size_t row_bytes = size_t{xres} * 4;
    const size_t gap_bytes = placement.line_length - row_bytes;
    int count = 0;
    size_t total = 0;
    for (uint32_t i = 0; i < rows; ++i) {
        if (i > 0 && gap_bytes > 0) {
            parts[count++] = {row_gap, gap_bytes};
            total += gap_bytes;
        }
        parts[count++] = {const_cast<uint32_t *>(back_buffer + size_t{first_row + i} * xres),
                          row_bytes};
        total += row_bytes;
    }
    const ssize_t written = pwritev(fileno(fb_stream), parts, count, row_position(first_row));
    return check_written(written, total, verbose);
}

Status write_rows(const uint32_t *back_buffer, uint32_t xres, uint32_t yres, bool verbose) {
    // Lines without padding, only panned down: the rows lie end to end there as here.
    if (placement.line_length == size_t{xres} * 4) {
        const size_t count = frame_bytes(xres, yres, 32);
        return check_written(pwrite(fileno(fb_stream), back_buffer, count, row_position(0)), count,
                             verbose);
    }
    for (uint32_t row = 0; row < yres; row += ROWS_PER_WRITE) {
        const uint32_t rows = yres - row < ROWS_PER_WRITE ? yres - row : ROWS_PER_WRITE;
        const Status status = write_row_run(back_buffer, xres, row, rows, verbose);
        if (status != ERR_NONE)
            return status;
    }
    return ERR_NONE;
}

} // namespace

Status fb_open(uint32_t *&back_buffer, uint32_t &xres, uint32_t &yres, uint16_t &depth,
               bool verbose) {
    const int fd = open(FB_DEVICE, O_RDWR);
    if (fd < 0) {
        say(verbose, "pixgrub: /dev/fb0 couldn't be opened");
        return ERR_REPORTED;
    }
    fb_var_screeninfo var{};
    if (ioctl(fd, FBIOGET_VSCREENINFO, &var) != 0) {
        close(fd);
        say(verbose, "pixgrub: ioctl failed on /dev/fb0");
        return ERR_REPORTED;
    }
    xres = var.xres;
    yres = var.yres;
    depth = probe_depth(var);
    placement = probe_placement(fd, var);
    close(fd);

    // At depth 0 the frame is empty; one pixel keeps the block distinct from none.
    const size_t bytes = frame_bytes(xres, yres, depth);
    back_buffer = static_cast<uint32_t *>(std::calloc(bytes > 0 ? bytes : 4, 1));
    if (back_buffer == nullptr)
        return ERR_NO_MEMORY;

    if (!placement.packed && depth == 32) {
        row_gap =
            static_cast<uint8_t *>(std::calloc(placement.line_length - size_t{xres} * 4 + 1, 1));
        if (row_gap == nullptr)
            return ERR_NO_MEMORY;
    }
    fb_stream = std::fopen(FB_DEVICE, "r+b");
    if (fb_stream == nullptr) {
        say(verbose, "pixgrub: /dev/fb0 could not be opened");
        return ERR_REPORTED;
    }
    return ERR_NONE;
}

Status fb_flush(const uint32_t *back_buffer, uint32_t xres, uint32_t yres, uint16_t depth,
                bool verbose) {
    if (placement.packed || depth != 32)
        return write_packed(back_buffer, frame_bytes(xres, yres, depth), verbose);
    return write_rows(back_buffer, xres, yres, verbose);
}

void console_repaint() {
    const int fd = open(FB_DEVICE, O_RDWR);
    if (fd < 0)
        return;
    // Each change of the screen information makes the framebuffer console redraw its
    // text; changing one bit that no driver uses and back leaves the mode as it was.
    fb_var_screeninfo var{};
    if (ioctl(fd, FBIOGET_VSCREENINFO, &var) == 0) {
        var.transp.msb_right ^= 1;
        ioctl(fd, FBIOPUT_VSCREENINFO, &var);
        var.transp.msb_right ^= 1;
        ioctl(fd, FBIOPUT_VSCREENINFO, &var);
    }
    close(fd);
}

Status fb_close(uint32_t *&back_buffer, bool verbose) {
    std::free(back_buffer);
    back_buffer = nullptr;
    std::free(row_gap);
    row_gap = nullptr;
    if (fb_stream == nullptr)
        return ERR_NONE;
    const int result = std::fclose(fb_stream);
    fb_stream = nullptr;
    if (result != 0) {
        say(verbose, "pixgrub: /dev/fb0 could not be closed");
        return ERR_REPORTED;
    }
    console_repaint();
    return ERR_NONE;
}
