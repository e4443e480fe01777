// Speed of scan_bytes over every core, on made-up dumps of the kinds an archive holds: random
// bytes (as compressed streams read), text, tables of small numbers, runs of zeros, and one
// picture (gray or 16-bit) every 256 KiB, a tenth of the bytes. Sizes of 64 and 256 MiB show
// how the time grows with the length; the width range 8-512 against 8-4096 how it grows
// with that.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "scan/scanner.h"

namespace {

constexpr size_t PIECE_BYTES = 256 << 10;

// Appends exactly length bytes: the count falls with each character, so the last word is cut off
// mid-word when the space runs out.
void add_text(std::mt19937 &random, std::vector<uint8_t> &out, size_t length) {
    static const char *const words[] = {"the ", "data ", "of ", "archive ", "picture ", "and ",
                                        "row ", "in ",   "a ",  "format\n", "width ",   "file "};
    while (length > 0) {
        for (const char *c = words[random() % 12]; *c != '\0' && length > 0; ++c, --length) {
            out.push_back(static_cast<uint8_t>(*c));
        }
    }
}

// Appends whole rows only, so up to one row less than length is filled. Widths run from 64 to 963
// pixels; at 963 pixels of 16 bits a row takes 1926 bytes, and a piece of 26214 bytes holds 13 of
// them.
void add_picture(std::mt19937 &random, std::vector<uint8_t> &out, size_t length) {
    const unsigned width = 64 + random() % 900;
    const bool words = random() % 2 == 0;
    const size_t row_bytes = words ? 2 * width : width;
    const double phase = random() % 100;
    for (size_t y = 0; (y + 1) * row_bytes <= length; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // Stays between 28 and 228, so the conversion to unsigned never sees a negative value
            // and the gray level fits in one byte.
            const double level = 128 + 100 * std::sin(x / 9.0 + phase) * std::cos(y / 7.0);
            const unsigned v = static_cast<unsigned>(level);
            if (words) {
                // Three 5-bit fields with the top bit clear, the lowest one running against the
                // other two. A level of 128 gives 16, 16 and 15, the word 0x420F, stored low byte
                // first as 0F 42.
                const unsigned word = ((v >> 3) << 10) | ((v >> 3) << 5) | (31 - (v >> 3));
                out.push_back(static_cast<uint8_t>(word));
                out.push_back(static_cast<uint8_t>(word >> 8));
            } else {
                out.push_back(static_cast<uint8_t>(v));
            }
        }
    }
}

// The fixed seed makes every run scan the same bytes, and the two 64 MiB cases differ only in
// their width range.
std::vector<uint8_t> made_up_dump(size_t length) {
    std::mt19937 random(11);
    std::vector<uint8_t> out;
    // A round adds at most ten pieces of 26214 bytes, 262140 in all, which is below PIECE_BYTES,
    // so the last round's overshoot never reallocates.
    out.reserve(length + PIECE_BYTES);
    while (out.size() < length) {
        const size_t piece = PIECE_BYTES / 10;
        for (unsigned k = 0; k < 9; ++k) {
            switch (random() % 4) {
            case 0:
                for (size_t i = 0; i < piece; ++i) {
                    out.push_back(static_cast<uint8_t>(random()));
                }
                break;
            case 1:
                add_text(random, out, piece);
                break;
            case 2:
                // Small values in four bytes, low byte first, leave the upper two bytes zero.
                for (size_t i = 0; i < piece / 4; ++i) {
                    const uint32_t value = random() % 1000;
                    for (unsigned b = 0; b < 4; ++b) {
                        out.push_back(static_cast<uint8_t>(value >> (8 * b)));
                    }
                }
                break;
            default:
                out.insert(out.end(), piece, 0);
            }
        }
        add_picture(random, out, piece);
    }
    // Cuts the overshoot of the last round, possibly in the middle of a picture.
    out.resize(length);
    return out;
}

void scan_dump(benchmark::State &state) {
    // Built before the timed loop, so generating the dump does not count.
    const std::vector<uint8_t> dump = made_up_dump(static_cast<size_t>(state.range(0)) << 20);
    ScanOptions options;
    options.max_width = static_cast<uint32_t>(state.range(1));
    size_t regions = 0;
    for (auto _ : state) {
        regions = scan_bytes(dump.data(), dump.size(), options, nullptr).size();
        benchmark::DoNotOptimize(regions);
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(dump.size()));
}

} // namespace

// Arguments are the size in MiB and the largest width. Wall-clock time is what counts, as the work
// is spread over several threads.
BENCHMARK(scan_dump)
    ->Args({64, 4096})
    ->Args({256, 4096})
    ->Args({64, 512})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
