// Speed of rank_widths: all nine formats, widths 2 to 4096, over regions of 1, 2 and 4 MiB
// (the command's default length), so that the growth with the length shows too.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "widths/width_finder.h"

static std::vector<uint8_t> region_bytes(size_t length) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(length);
    for (uint8_t &byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

static void rank_all_formats(benchmark::State &state) {
    const std::vector<uint8_t> bytes = region_bytes(static_cast<size_t>(state.range(0)) << 20);
    const WidthQuery query{bytes.data(), bytes.size(), 7, WIDTH_ALL_FORMATS, 2, 4096, 5};
    for (auto _ : state) {
        benchmark::DoNotOptimize(rank_widths(query));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}
BENCHMARK(rank_all_formats)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// A region that is one 8-bit picture throughout (soft gradients and a little noise, rows of
// 1024 bytes): every format lines up at the same stride, so the formats are also judged
// against one another there, over the whole region.
static std::vector<uint8_t> picture_bytes(size_t length) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        const size_t x = i % 1024;
        const size_t y = i / 1024;
        bytes[i] = static_cast<uint8_t>((x / 4 + y / 8 + random() % 8) & 0xFF);
    }
    return bytes;
}

static void rank_all_formats_of_a_picture(benchmark::State &state) {
    const std::vector<uint8_t> bytes = picture_bytes(static_cast<size_t>(4) << 20);
    const WidthQuery query{bytes.data(), bytes.size(), 7, WIDTH_ALL_FORMATS, 2, 4096, 5};
    for (auto _ : state) {
        benchmark::DoNotOptimize(rank_widths(query));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}
BENCHMARK(rank_all_formats_of_a_picture)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
