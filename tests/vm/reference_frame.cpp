// Writes the frames the viewer ought to show for a file on a screen of a given size while a
// list of keys is typed: the same key commands and frame composition as the program, with
// the main loop's rule that a frame is drawn only while a redraw is pending.
//
//   pixgrub_vm_frame FILE XRES YRES PREFIX [KEY_CODE...]
//
// writes PREFIX-00.ppm (the start-up frame) and PREFIX-NN.ppm after the NNth key, as binary
// PPM (red, green, blue; the pixels' top byte carries no colour and is left out).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/view_state.h"
#include "input/key_commands.h"

namespace {

constexpr uint16_t SCREEN_DEPTH = 32;

struct Screen {
    uint32_t xres;
    uint32_t yres;
    std::vector<uint32_t> pixels;
};

bool read_file(const char *path, std::vector<uint8_t> &bytes) {
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

Status draw_frame(const std::vector<uint8_t> &file, const ViewState &view, Screen &screen) {
    return compose_frame(file.data(), static_cast<uint32_t>(file.size()), view,
                         entry_line.entry_text, screen.pixels.data(), screen.xres, screen.yres,
                         SCREEN_DEPTH);
}

bool write_ppm(const std::string &path, const Screen &screen) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    std::fprintf(out, "P6\n%u %u\n255\n", screen.xres, screen.yres);
    std::vector<uint8_t> row(screen.xres * 3);
    for (uint32_t y = 0; y < screen.yres; ++y) {
        for (uint32_t x = 0; x < screen.xres; ++x) {
            const uint32_t pixel = screen.pixels[y * screen.xres + x];
            row[x * 3] = static_cast<uint8_t>(pixel >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(pixel);
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    return std::fclose(out) == 0;
}

std::string frame_path(const std::string &prefix, size_t step) {
    char number[16];
    std::snprintf(number, sizeof number, "-%02zu.ppm", step);
    return prefix + number;
}

void press(uint8_t key, ViewState &view, uint32_t file_size) {
    handle_key(key, view.offset, view.bit, view.width, view.format, view.zoom, view.mode,
               view.redraw, view.quit, view.info_hidden, view.hex_display, file_size);
}

// Draws when a redraw is pending, as a pass of the main loop does, and writes the frame.
bool show(const std::vector<uint8_t> &file, ViewState &view, Screen &screen,
          const std::string &path) {
    if (view.redraw != 0) {
        const Status status = draw_frame(file, view, screen);
        if (status != ERR_NONE) {
            std::fprintf(stderr, "pixgrub_vm_frame: drawing failed with status %u\n", status);
            return false;
        }
        view.redraw = 0;
    }
    if (!write_ppm(path, screen)) {
        std::fprintf(stderr, "pixgrub_vm_frame: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: pixgrub_vm_frame FILE XRES YRES PREFIX [KEY_CODE...]\n");
        return 2;
    }
    std::vector<uint8_t> file;
    if (!read_file(argv[1], file)) {
        std::fprintf(stderr, "pixgrub_vm_frame: cannot read %s\n", argv[1]);
        return 1;
    }
    Screen screen{static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                  static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                  {}};
    screen.pixels.assign(size_t{screen.xres} * screen.yres, 0);
    const std::string prefix = argv[4];
    const auto file_size = static_cast<uint32_t>(file.size());
    ViewState view = initial_view_state();
    if (!show(file, view, screen, frame_path(prefix, 0)))
        return 1;
    for (int index = 5; index < argc; ++index) {
        press(static_cast<uint8_t>(std::strtoul(argv[index], nullptr, 10)), view, file_size);
        if (!show(file, view, screen, frame_path(prefix, static_cast<size_t>(index - 4))))
            return 1;
    }
    return 0;
}
