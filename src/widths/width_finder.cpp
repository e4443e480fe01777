#include "widths/width_finder.h"

#include <algorithm>
#include <cmath>

#include "render/pixel_formats.h"
#include "widths/lag_correlation.h"
#include "widths/pixel_signal.h"

uint64_t region_pixels(size_t length, uint8_t bit, uint16_t format) {
    const uint64_t bits = format_bits(format);
    const uint64_t skipped = bits < 8 ? (7U - bit) / bits : 0;
    const uint64_t whole = static_cast<uint64_t>(length) * 8U / bits;
    return whole > skipped ? whole - skipped : 0;
}

// ---- Row likeness of one format ----------------------------------------------------------

// Smallest power of two above the largest lag, so that each block covers every lag.
static size_t block_for(uint32_t max_lag) {
    size_t block = 4096;
    while (block <= max_lag) {
        block *= 2;
    }
    return block;
}

// Each short stretch of steps scaled to unit power (and spikes clipped), so that every stretch
// weighs the same: random filler, whose steps are large, then adds only noise, and a picture
// of gentle steps counts as much as one of hard edges.
constexpr size_t STRETCH = 32;
constexpr float STEP_CLIP = 3.0F;

static void equalise_steps(float *steps, size_t count) {
    for (size_t start = 0; start < count; start += STRETCH) {
        const size_t end = std::min(count, start + STRETCH);
        float power = 0.0F;
        for (size_t i = start; i < end; ++i) {
            power += steps[i] * steps[i];
        }
        if (power <= 0.0F) {
            continue;
        }
        const float scale = 1.0F / std::sqrt(power / static_cast<float>(end - start));
        for (size_t i = start; i < end; ++i) {
            steps[i] = std::clamp(steps[i] * scale, -STEP_CLIP, STEP_CLIP);
        }
    }
}

// Correlation of the horizontal brightness steps at every lag up to max_lag: the steps of
// one row repeat in the next when the lag is the row width, while smooth areas, constant
// filler and the brightness level itself, which lift every short lag of the raw values,
// give no steps.
static std::vector<double> step_correlation(const WidthQuery &query, uint16_t format,
                                            uint64_t pixels, uint32_t max_lag) {
    const size_t block = block_for(max_lag);
    LagCorrelation state = lag_correlation_start(block);
    PixelReader reader = pixel_reader_start(query.bytes, query.length, query.bit, format);
    std::vector<float> values(block + 1);
    std::vector<float> steps(block);
    size_t have = read_brightness(reader, values.data(), 1);
    while (have > 0) {
        const size_t got = read_brightness(reader, values.data() + 1, block);
        for (size_t i = 0; i < got; ++i) {
            steps[i] = values[i + 1] - values[i];
        }
        equalise_steps(steps.data(), got);
        lag_correlation_add(state, steps.data(), got);
        values[0] = values[got];
        if (got < block) {
            break;
        }
    }
    std::vector<double> sums = lag_correlation_finish(state);
    // Normalised per product, since longer lags have fewer pairs.
    const double count = static_cast<double>(pixels - 1);
    std::vector<double> correlation(max_lag + 1, 0.0);
    const double energy = sums[0] / count;
    if (energy <= 0.0) {
        return correlation;
    }
    for (uint32_t lag = 1; lag <= max_lag && lag < pixels - 1; ++lag) {
        correlation[lag] = sums[lag] / (count - lag) / energy;
    }
    return correlation;
}

// ---- Candidates ---------------------------------------------------------------------------

// A picture W pixels wide lines up at 2W and 3W too, often as well as at W when its rows
// change slowly: a width is taken for a multiple when a divisor of it lines up nearly as well.
constexpr uint32_t LARGEST_DIVISOR = 8;
constexpr double DIVISOR_SHARE = 0.75;
constexpr double MULTIPLE_PENALTY = 0.5;

// Byte patterns shorter than this (the channels of a pixel, aligned words of machine code)
// repeat without being rows, so strides below it count for less.
constexpr double SHORT_STRIDE_BITS = 1.0;

static double multiple_factor(const std::vector<double> &correlation, uint32_t width,
                              uint32_t min_width) {
    for (uint32_t divisor = 2; divisor <= LARGEST_DIVISOR; ++divisor) {
        if (width % divisor == 0 && width / divisor >= min_width &&
            correlation[width / divisor] >= DIVISOR_SHARE * correlation[width]) {
            return MULTIPLE_PENALTY;
        }
    }
    return 1.0;
}

static uint32_t pixels_per_byte(uint16_t format) {
    const uint32_t bits = format_bits(format);
    return bits < 8 ? 8 / bits : 1;
}

// How much better the steps line up at a lag than one byte (one pixel, for the wider formats)
// to either side. Data with a byte-sized pattern (text, machine code) seen in a sub-byte
// format lines up at every multiple of a byte alike and so gains nothing; a picture's rows
// line up at their width and much less a byte off.
static std::vector<double> row_likeness(const std::vector<double> &correlation, uint32_t reach,
                                        uint32_t widest) {
    std::vector<double> likeness(widest + 1, 0.0);
    for (uint32_t lag = 1; lag <= widest; ++lag) {
        if (reach == 1) {
            likeness[lag] = correlation[lag];
            continue;
        }
        const double before = lag > reach ? correlation[lag - reach] : 0.0;
        const double beside = std::max(0.0, 0.5 * (before + correlation[lag + reach]));
        likeness[lag] = correlation[lag] - beside;
    }
    return likeness;
}

static double stride_factor(uint16_t format, uint32_t width) {
    const double stride_bits = static_cast<double>(width) * format_bits(format);
    return stride_bits >= SHORT_STRIDE_BITS ? 1.0 : std::sqrt(stride_bits / SHORT_STRIDE_BITS);
}

static void add_format_candidates(const WidthQuery &query, uint16_t format,
                                  std::vector<WidthCandidate> &candidates) {
    const uint64_t pixels = region_pixels(query.length, query.bit, format);
    if (pixels < 2ULL * query.min_width || query.min_width > query.max_width) {
        return;
    }
    const auto widest = static_cast<uint32_t>(std::min<uint64_t>(query.max_width, pixels / 2));
    const uint32_t reach = pixels_per_byte(format);
    const std::vector<double> correlation =
        step_correlation(query, format, pixels, widest + reach + 1);
    const std::vector<double> likeness = row_likeness(correlation, reach, widest + 1);
    const uint32_t narrowest = std::max<uint32_t>(query.min_width, 1);
    for (uint32_t width = narrowest; width <= widest; ++width) {
        const bool peak =
            likeness[width] >= likeness[width - 1] && likeness[width] >= likeness[width + 1];
        if (!peak || likeness[width] <= 0.0) {
            continue;
        }
        const double score = likeness[width] * multiple_factor(likeness, width, narrowest) *
                             stride_factor(format, width);
        candidates.push_back({format, width, std::min(score, 1.0)});
    }
}

std::vector<WidthCandidate> rank_widths(const WidthQuery &query) {
    std::vector<WidthCandidate> candidates;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        if ((query.format_mask >> format) & 1U) {
            add_format_candidates(query, format, candidates);
        }
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const WidthCandidate &a, const WidthCandidate &b) { return a.score > b.score; });
    if (candidates.size() > query.top) {
        candidates.resize(query.top);
    }
    return candidates;
}
