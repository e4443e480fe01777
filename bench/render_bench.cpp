// Speed of render_view for every format and zoom on full-HD and 4K frames, beside a memcpy of
// the frame and pixman's conversion of the same bytes, in nanoseconds per screen pixel and as
// a multiple of the memcpy.
//
// Every case, the memcpy included, is timed the same way: the cases run interleaved, one
// sample of each per round, a sample being one warm-up call and one timed call, and the
// order rotates from round to round so that no case always follows the same neighbour. The
// figure of a case is the median of its samples.
//
// Google Benchmark cannot interleave cases, so it does not time them: once the rounds are
// done, it replays each case's samples as manually timed iterations (its time is their mean)
// with the median per pixel and the multiple of the memcpy as counters, and the summary
// table that the README copies follows its report.
//
// Usage: render_bench [--benchmark_...] [ROUNDS [VARIANT]]   (default 15 rounds, the best
// variant of the row loops that the processor supports; VARIANT names another, e.g. baseline)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include "render/renderer.h"
#include "render/row_kernels.h"

// ---- The data and the frames ---------------------------------------------------------------

// Large enough to fill a 4K frame at 32 bits per pixel and zoom 1.
static constexpr uint32_t FILE_BYTES = 64u << 20;
static const uint32_t ZOOMS[] = {1, 2, 4};

struct FrameSize {
    uint32_t xres;
    uint32_t yres;
    const char *label;
};

static const FrameSize FRAME_SIZES[] = {{1920, 1080, "1920x1080"}, {3840, 2160, "3840x2160"}};

// Noise, so that no format sees long runs of one value.
static std::vector<uint8_t> make_file_image() {
    std::vector<uint8_t> bytes(FILE_BYTES);
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (uint8_t &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

static size_t frame_pixels(const FrameSize &size) {
    return size_t{size.xres} * size.yres;
}

// ---- pixman: the formats it shares with the viewer -----------------------------------------

struct PixmanFormat {
    uint16_t format; // index in the viewer's format table
    pixman_format_code_t code;
    const char *label;
};

static const PixmanFormat PIXMAN_FORMATS[] = {
    {0, PIXMAN_g1, "g1"},
    {2, PIXMAN_g4, "g4"},
    {4, PIXMAN_g8, "g8"},
    {5, PIXMAN_x1r5g5b5, "x1r5g5b5"},
    {6, PIXMAN_r5g6b5, "r5g6b5"},
    {7, PIXMAN_b8g8r8, "b8g8r8"},
    {8, PIXMAN_x8r8g8b8, "x8r8g8b8"},
};

// Gray formats read their colours from a palette: levels from black to white.
static pixman_indexed_t *gray_palette(uint32_t bits) {
    static pixman_indexed_t palettes[9];
    pixman_indexed_t &palette = palettes[bits];
    const uint32_t top = (1u << bits) - 1;
    for (uint32_t value = 0; value <= top; ++value) {
        const uint32_t level = value * 255 / top;
        palette.rgba[value] = 0xFF000000u | level * 0x010101u;
    }
    return &palette;
}

static pixman_image_t *pixman_source(const PixmanFormat &format, const FrameSize &size,
                                     const uint8_t *image) {
    const uint32_t bpp = PIXMAN_FORMAT_BPP(format.code);
    const int stride = static_cast<int>(size.xres * bpp / 8);
    pixman_image_t *source = pixman_image_create_bits(
        format.code, static_cast<int>(size.xres), static_cast<int>(size.yres),
        reinterpret_cast<uint32_t *>(const_cast<uint8_t *>(image)), stride);
    if (PIXMAN_FORMAT_TYPE(format.code) == PIXMAN_TYPE_GRAY) {
        pixman_image_set_indexed(source, gray_palette(bpp));
    }
    return source;
}

// ---- The cases -----------------------------------------------------------------------------

struct Case {
    std::string name; // as Google Benchmark reports it
    size_t size_index;
    int format; // -1 for the memcpy
    uint32_t zoom;
    bool pixman;
    std::function<void()> run;
    std::vector<double> ns;
};

struct Frames {
    std::vector<uint8_t> image = make_file_image();
    std::vector<std::vector<uint32_t>> frames;
    std::vector<pixman_image_t *> images; // released at exit by the process's end
};

static void add_cases(Frames &data, size_t s, std::vector<Case> &cases) {
    const FrameSize &size = FRAME_SIZES[s];
    uint32_t *frame = data.frames[s].data();
    const uint8_t *image = data.image.data();
    const size_t bytes = frame_pixels(size) * 4;
    cases.push_back({std::string("memcpy/") + size.label,
                     s,
                     -1,
                     1,
                     false,
                     [=] { std::memcpy(frame, image, bytes); },
                     {}});
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        for (uint32_t zoom : ZOOMS) {
            const uint32_t width = size.xres / zoom;
            cases.push_back({std::string("render/") + size.label + "/z" + std::to_string(zoom) +
                                 "/" + format_names[format],
                             s,
                             format,
                             zoom,
                             false,
                             [=] {
                                 if (render_view(image, FILE_BYTES, 0, 7, width,
                                                 format_codes[format], frame, size.xres, size.yres,
                                                 32, zoom) != ERR_NONE) {
                                     std::abort();
                                 }
                             },
                             {}});
        }
    }
    pixman_image_t *target = pixman_image_create_bits(PIXMAN_x8r8g8b8, static_cast<int>(size.xres),
                                                      static_cast<int>(size.yres), frame,
                                                      static_cast<int>(size.xres * 4));
    data.images.push_back(target);
    for (const PixmanFormat &format : PIXMAN_FORMATS) {
        pixman_image_t *source = pixman_source(format, size, image);
        data.images.push_back(source);
        cases.push_back({std::string("pixman/") + size.label + "/" + format.label,
                         s,
                         format.format,
                         1,
                         true,
                         [=] {
                             pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0,
                                                      0, 0, 0, 0, static_cast<int>(size.xres),
                                                      static_cast<int>(size.yres));
                         },
                         {}});
    }
}

static double time_once(const std::function<void()> &run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - begin).count();
}

static void run_rounds(std::vector<Case> &cases, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            Case &sample = cases[(i + static_cast<size_t>(round)) % cases.size()];
            sample.run(); // warm-up
            sample.ns.push_back(time_once(sample.run));
        }
    }
}

// ---- Reporting -----------------------------------------------------------------------------

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

static const Case *find_case(const std::vector<Case> &cases, size_t s, int format, uint32_t zoom,
                             bool pixman) {
    for (const Case &c : cases) {
        if (c.size_index == s && c.format == format && c.zoom == zoom && c.pixman == pixman) {
            return &c;
        }
    }
    return nullptr;
}

static void print_cell(const Case *c, double memcpy_ns, size_t pixels) {
    if (c == nullptr) {
        std::printf(" - |");
        return;
    }
    const double ns = median(c->ns);
    std::printf(" %.3f (%.2fx) |", ns / static_cast<double>(pixels), ns / memcpy_ns);
}

static void print_size(const std::vector<Case> &cases, size_t s) {
    const FrameSize &size = FRAME_SIZES[s];
    const size_t pixels = frame_pixels(size);
    const double memcpy_ns = median(find_case(cases, s, -1, 1, false)->ns);
    std::printf("\n%s: memcpy of the frame %.3f ns per pixel (%.2f ms)\n\n", size.label,
                memcpy_ns / static_cast<double>(pixels), memcpy_ns / 1e6);
    std::printf("| format | zoom 1 | zoom 2 | zoom 4 | pixman |\n|---|---|---|---|---|\n");
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        std::printf("| %s |", format_names[format]);
        for (uint32_t zoom : ZOOMS) {
            print_cell(find_case(cases, s, format, zoom, false), memcpy_ns, pixels);
        }
        print_cell(find_case(cases, s, format, 1, true), memcpy_ns, pixels);
        std::printf("\n");
    }
}

// ---- Google Benchmark's report of the recorded samples -------------------------------------

// One recorded sample per iteration, so that Google Benchmark's time is their mean; the
// counters are the median, as in the table.
static void report_samples(benchmark::State &state, const Case *c, double ns_per_px,
                           double x_memcpy) {
    size_t sample = 0;
    for (auto _ : state) {
        state.SetIterationTime(c->ns[sample++ % c->ns.size()] / 1e9);
    }
    state.counters["ns_per_px"] = ns_per_px;
    state.counters["x_memcpy"] = x_memcpy;
}

// Registered only once every round is done: each case's samples are then complete and the
// cases no longer move.
static void register_cases(const std::vector<Case> &cases, int rounds) {
    for (const Case &c : cases) {
        const double ns = median(c.ns);
        const double memcpy_ns = median(find_case(cases, c.size_index, -1, 1, false)->ns);
        const double pixels = static_cast<double>(frame_pixels(FRAME_SIZES[c.size_index]));
        benchmark::RegisterBenchmark(c.name.c_str(), report_samples, &c, ns / pixels,
                                     ns / memcpy_ns)
            ->UseManualTime()
            ->Iterations(rounds)
            ->Unit(benchmark::kMillisecond);
    }
}

// The supported variant of that name, or ROW_VARIANT_COUNT.
static RowVariant variant_named(const char *name) {
    for (uint8_t v = 0; v < ROW_VARIANT_COUNT; ++v) {
        const RowVariant variant = static_cast<RowVariant>(v);
        if (std::strcmp(row_variant_name(variant), name) == 0 && row_variant_supported(variant)) {
            return variant;
        }
    }
    return ROW_VARIANT_COUNT;
}

// Whether what Google Benchmark left is at most ROUNDS and VARIANT, with no flag it did not
// know.
static bool only_positional(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            return false;
        }
    }
    return argc <= 3;
}

int main(int argc, char **argv) {
    // Takes out the --benchmark_* flags it knows; ROUNDS and VARIANT are what remains.
    benchmark::Initialize(&argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const RowVariant variant = argc > 2 ? variant_named(argv[2]) : active_row_variant();
    if (!only_positional(argc, argv) || rounds < 1 || variant == ROW_VARIANT_COUNT) {
        std::fprintf(stderr, "usage: render_bench [--benchmark_...] [ROUNDS [VARIANT]], VARIANT "
                             "a supported one\n");
        return 2;
    }
    force_row_variant(variant);
    Frames data;
    std::vector<Case> cases;
    for (size_t s = 0; s < std::size(FRAME_SIZES); ++s) {
        data.frames.emplace_back(frame_pixels(FRAME_SIZES[s]), 0u);
    }
    for (size_t s = 0; s < std::size(FRAME_SIZES); ++s) {
        add_cases(data, s, cases);
    }
    run_rounds(cases, rounds);
    register_cases(cases, rounds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "\nns per screen pixel (multiple of the memcpy), median of %d rounds, row loops: %s\n",
        rounds, row_variant_name(variant));
    for (size_t s = 0; s < std::size(FRAME_SIZES); ++s) {
        print_size(cases, s);
    }
    return 0;
}
