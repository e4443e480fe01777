// Speed of render_view for every format and zoom on full-HD and 4K frames, in nanoseconds
// per screen pixel and as a multiple of a plain copy of the same frame measured in this run.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/renderer.h"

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
static const std::vector<uint8_t> &file_image() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes(FILE_BYTES);
        uint64_t state = 0x9E3779B97F4A7C15u;
        for (uint8_t &byte : bytes) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<uint8_t>(state >> 24);
        }
        return bytes;
    }();
    return image;
}

static size_t frame_pixels(const FrameSize &size) {
    return size_t{size.xres} * size.yres;
}

// ---- The benchmarks ------------------------------------------------------------------------

static void bench_memcpy(benchmark::State &state, FrameSize size) {
    const std::vector<uint8_t> &image = file_image();
    std::vector<uint32_t> frame(frame_pixels(size));
    for (auto _ : state) {
        std::memcpy(frame.data(), image.data(), frame.size() * 4);
        benchmark::ClobberMemory();
    }
    state.counters["px"] = static_cast<double>(frame.size());
}

// Rows as wide as the zoomed screen, so that the whole frame is drawn.
static void bench_render(benchmark::State &state, FrameSize size, uint16_t format, uint32_t zoom) {
    const std::vector<uint8_t> &image = file_image();
    std::vector<uint32_t> frame(frame_pixels(size));
    const uint32_t width = size.xres / zoom;
    for (auto _ : state) {
        const Status status =
            render_view(image.data(), FILE_BYTES, 0, 7, width, format_codes[format], frame.data(),
                        size.xres, size.yres, 32, zoom);
        if (status != ERR_NONE) {
            state.SkipWithError("render_view failed");
        }
        benchmark::ClobberMemory();
    }
    state.counters["px"] = static_cast<double>(frame.size());
}

static std::string render_name(const FrameSize &size, uint16_t format, uint32_t zoom) {
    return std::string("render/") + size.label + "/fmt" + std::to_string(format) + "/zoom" +
           std::to_string(zoom);
}

// Other work on the machine only ever slows a repetition down, so the fastest of a few is the
// figure that is reported.
static double fastest(const std::vector<double> &times) {
    return *std::min_element(times.begin(), times.end());
}

static void configure(benchmark::internal::Benchmark *bench) {
    bench->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.1)
        ->Repetitions(5)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true);
}

// The copies first: the reporter needs their times for the ratios of the renders after them.
static void register_benchmarks() {
    for (const FrameSize &size : FRAME_SIZES) {
        configure(benchmark::RegisterBenchmark((std::string("memcpy/") + size.label).c_str(),
                                               bench_memcpy, size));
    }
    for (const FrameSize &size : FRAME_SIZES) {
        for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
            for (uint32_t zoom : ZOOMS) {
                configure(benchmark::RegisterBenchmark(render_name(size, format, zoom).c_str(),
                                                       bench_render, size, format, zoom));
            }
        }
    }
}

// ---- Reporting: ns per pixel, the ratio to memcpy, and a summary table -----------------------

struct Measured {
    double ns_per_pixel;
    double memcpy_ratio; // 0 when the copy of that frame size was not run
};

class FrameReporter : public benchmark::ConsoleReporter {
  public:
    // Shows the fastest repetition of each benchmark alone.
    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                shown.push_back(run);
                annotate(shown.back());
            }
        }
        ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        print_summary();
    }

  private:
    std::map<std::string, double> memcpy_ns_; // by frame label
    std::map<std::string, Measured> results_; // by benchmark name

    void annotate(Run &run) {
        if (run.error_occurred || run.counters.count("px") == 0) {
            return;
        }
        const std::string name = run.run_name.function_name; // as registered
        const double ns =
            run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (name.rfind("memcpy/", 0) == 0) {
            memcpy_ns_[name.substr(7)] = ns;
        }
        Measured measured{ns / run.counters["px"].value, 0};
        const std::string frame = frame_label(name);
        if (memcpy_ns_.count(frame) > 0) {
            measured.memcpy_ratio = ns / memcpy_ns_[frame];
            run.counters["x_memcpy"] = measured.memcpy_ratio;
        }
        run.counters["ns_per_px"] = measured.ns_per_pixel;
        run.counters.erase("px");
        results_[name] = measured;
    }

    // "render/1920x1080/fmt5/zoom2" and "memcpy/1920x1080" both give "1920x1080".
    static std::string frame_label(const std::string &name) {
        const size_t first = name.find('/') + 1;
        const size_t end = name.find('/', first);
        return name.substr(first, end == std::string::npos ? std::string::npos : end - first);
    }

    void print_summary() const {
        std::printf("\nns per screen pixel (multiple of memcpy of the frame)\n\n");
        std::printf("| format |");
        for (const FrameSize &size : FRAME_SIZES) {
            for (uint32_t zoom : ZOOMS) {
                std::printf(" %s z%" PRIu32 " |", size.label, zoom);
            }
        }
        std::printf("\n|---|");
        for (size_t column = 0; column < std::size(FRAME_SIZES) * std::size(ZOOMS); ++column) {
            std::printf("---|");
        }
        std::printf("\n");
        print_memcpy_row();
        for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
            print_format_row(format);
        }
    }

    void print_memcpy_row() const {
        std::printf("| memcpy |");
        for (const FrameSize &size : FRAME_SIZES) {
            const auto found = memcpy_ns_.find(size.label);
            for (size_t zoom = 0; zoom < std::size(ZOOMS); ++zoom) {
                if (found == memcpy_ns_.end()) {
                    std::printf(" - |");
                } else {
                    std::printf(" %.3f |", found->second / frame_pixels(size));
                }
            }
        }
        std::printf("\n");
    }

    void print_format_row(uint16_t format) const {
        std::printf("| %s |", format_names[format]);
        for (const FrameSize &size : FRAME_SIZES) {
            for (uint32_t zoom : ZOOMS) {
                const auto found = results_.find(render_name(size, format, zoom));
                if (found == results_.end()) {
                    std::printf(" - |");
                } else {
                    std::printf(" %.2f (%.1fx) |", found->second.ns_per_pixel,
                                found->second.memcpy_ratio);
                }
            }
        }
        std::printf("\n");
    }
};

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    register_benchmarks();
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
