#include "widths/width_finder.h"

#include <algorithm>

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

static void add_format_candidates(const WidthQuery &query, uint16_t format,
                                  std::vector<WidthCandidate> &candidates) {
    const uint64_t pixels = region_pixels(query.length, query.bit, format);
    if (pixels < 2ULL * query.min_width || query.min_width > query.max_width) {
        return;
    }
    const auto widest = static_cast<uint32_t>(std::min<uint64_t>(query.max_width, pixels / 2));
    const std::vector<double> correlation = step_correlation(query, format, pixels, widest + 1);
    for (uint32_t width = std::max<uint32_t>(query.min_width, 1); width <= widest; ++width) {
        const double score = correlation[width];
        const bool peak = score >= correlation[width - 1] && score >= correlation[width + 1];
        if (peak && score > 0.0) {
            candidates.push_back({format, width, std::min(score, 1.0)});
        }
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
