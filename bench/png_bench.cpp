// Time to write a full-HD frame as pixgrub-export's PNG, at several zlib levels, for three
// kinds of picture: the viewer's view of an executable (what the command is used on), a
// smooth drawn picture and noise. The bytes written are reported beside the time.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "export/png_write.h"
#include "render/pixel_formats.h"
#include "render/renderer.h"

namespace {

constexpr uint32_t XRES = 1920;
constexpr uint32_t YRES = 1080;
constexpr uint16_t FORMAT_XRGB1555 = 5;

std::vector<uint8_t> read_self() {
    std::vector<uint8_t> bytes;
    std::FILE *file = std::fopen("/proc/self/exe", "rb");
    if (file == nullptr)
        return bytes;
    uint8_t chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    std::fclose(file);
    return bytes;
}

// The viewer's frame of this very executable (repeated to fill the frame), 16-bit, one row
// per screen line.
std::vector<uint32_t> binary_frame() {
    const std::vector<uint8_t> self = read_self();
    std::vector<uint8_t> file;
    while (!self.empty() && file.size() < size_t{XRES} * YRES * 2)
        file.insert(file.end(), self.begin(), self.end());
    std::vector<uint32_t> frame(size_t{XRES} * YRES);
    render_view(file.data(), static_cast<uint32_t>(file.size()), 0, 7, XRES,
                format_codes[FORMAT_XRGB1555], frame.data(), XRES, YRES, 32, 1);
    return frame;
}

std::vector<uint32_t> smooth_frame() {
    std::vector<uint32_t> frame(size_t{XRES} * YRES);
    for (uint32_t y = 0; y < YRES; ++y)
        for (uint32_t x = 0; x < XRES; ++x) {
            const uint32_t red = x * 255 / XRES;
            const uint32_t green = y * 255 / YRES;
            const uint32_t blue = ((x / 64 + y / 64) % 2) * 128 + 64;
            frame[size_t{y} * XRES + x] = red << 16 | green << 8 | blue;
        }
    return frame;
}

std::vector<uint32_t> noise_frame() {
    std::vector<uint32_t> frame(size_t{XRES} * YRES);
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (uint32_t &pixel : frame) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        pixel = static_cast<uint32_t>(state >> 32) & 0xFFFFFF;
    }
    return frame;
}

const uint32_t *frame_line(void *context, uint32_t y) {
    return static_cast<const std::vector<uint32_t> *>(context)->data() + size_t{y} * XRES;
}

void write_frame(benchmark::State &state, std::vector<uint32_t> frame) {
    const int level = static_cast<int>(state.range(0));
    const PngImage image{XRES, YRES, frame_line, &frame};
    std::FILE *sink = std::tmpfile();
    int write_error = 0;
    for (auto _ : state) {
        std::rewind(sink);
        if (write_png(sink, image, level, write_error) != 0)
            state.SkipWithError("write_png failed");
    }
    state.counters["bytes"] = static_cast<double>(std::ftell(sink));
    std::fclose(sink);
}

void BM_png_binary(benchmark::State &state) {
    write_frame(state, binary_frame());
}
void BM_png_smooth(benchmark::State &state) {
    write_frame(state, smooth_frame());
}
void BM_png_noise(benchmark::State &state) {
    write_frame(state, noise_frame());
}

} // namespace

BENCHMARK(BM_png_binary)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_png_smooth)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_png_noise)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
