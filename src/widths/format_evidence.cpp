#include "widths/format_evidence.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <emmintrin.h>

#include "render/pixel_formats.h"
#include "widths/lag_correlation.h"
#include "widths/pixel_signal.h"

// Smallest power of two above the largest lag, so that each block covers every lag.
static size_t block_for(uint32_t max_lag) {
    size_t block = 4096;
    while (block <= max_lag) {
        block *= 2;
    }
    return block;
}

// Each short stretch of steps scaled to unit power, so that every stretch weighs the same:
// random filler, whose steps are large, then adds only noise, and a picture of gentle steps
// counts as much as one of hard edges. The roughness below is measured on stretches of the
// same length.
constexpr size_t STRETCH = 64;

// On top of that each stretch is weighted by how unlike filler it is, so that the filler on
// either side of a small picture adds less noise to its rows' likeness: random bytes are
// rough and take nearly every value they can, while a picture is smooth or, where rough
// (text, dithering, pixel art), made of a few values. The share of values is taken of those
// a stretch can hold: its pixels, or the levels of a narrow format. A 1-bit stretch that is
// not flat holds both its levels, so there the values are those of four pixels side by side:
// random bits make nearly all sixteen in a stretch, while text and pictures, whose strokes
// and gaps are mostly wider than a pixel, make few of them. Stretches of almost no weight
// are left out.
constexpr double WEIGHT_LEAST = 1.0 / 64;
constexpr unsigned BINARY_GROUP = 4;

// A 1-bit stretch's first pixels (at most 64), one bit each from the first pixel up: four
// at a time, the top bit of each level moved to the sign bit and gathered.
static uint64_t binary_bits(const uint32_t *pixels, size_t count) {
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i));
        const int signs = _mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(four, 24)));
        bits |= static_cast<uint64_t>(signs) << i;
    }
    for (; i < count; ++i) {
        bits |= static_cast<uint64_t>((pixels[i] >> 7U) & 1U) << i;
    }
    return bits;
}

// The places where two neighbouring pixels from each place on are 00, 01, 10 and 11 (the
// first pixel the low bit).
struct PairPlaces {
    uint64_t of[4];
};

static PairPlaces pair_places(uint64_t first, uint64_t second) {
    return {{~first & ~second, first & ~second, ~first & second, first & second}};
}

// The share of the 16 patterns of four neighbouring pixels that a 1-bit stretch makes, each
// looked for at every place of the packed bits at once, as a pair followed by a pair.
static double binary_pattern_share(const uint32_t *pixels, size_t count) {
    constexpr unsigned patterns = 1U << BINARY_GROUP;
    const size_t n = std::min<size_t>(count, 64);
    if (n < BINARY_GROUP) {
        return 1.0; // too short to tell, so taken as filler-like, by its smoothness alone
    }
    const uint64_t bits = binary_bits(pixels, n);
    const size_t places = n - BINARY_GROUP + 1;
    const uint64_t valid = places >= 64 ? ~uint64_t{0} : (uint64_t{1} << places) - 1;
    const PairPlaces low = pair_places(bits, bits >> 1U);
    const PairPlaces high = pair_places(bits >> 2U, bits >> 3U);
    unsigned seen = 0;
    for (const uint64_t first : low.of) {
        for (const uint64_t second : high.of) {
            seen += (first & second & valid) != 0 ? 1 : 0;
        }
    }
    return static_cast<double>(seen) / patterns;
}

// The share of the values it can hold that a stretch's pixels take, counted in a set of bits: a
// gray level is its own place, a screen pixel is hashed to one of 4096, where the few collisions of
// a stretch's 65 values hardly change the share.
static double distinct_share(const uint32_t *pixels, size_t count, bool gray, size_t values) {
    if (values == 2) {
        return binary_pattern_share(pixels, count);
    }
    if (values <= 16) {
        // The few levels of a narrow format, 255 * v / (values - 1), by their index v: the
        // level's top bits.
        const unsigned drop = values == 4 ? 6 : 4;
        bool seen[16] = {};
        for (size_t i = 0; i < count; ++i) {
            seen[(pixels[i] & 0xFFU) >> drop] = true;
        }
        return static_cast<double>(std::count(seen, seen + values, true)) /
               static_cast<double>(values);
    }
    uint64_t seen[64] = {};
    size_t distinct = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t place = gray ? pixels[i] & 0xFFU : (pixels[i] * 0x9E3779B1U) >> 20;
        const uint64_t bit = uint64_t{1} << (place & 63U);
        uint64_t &word = seen[place >> 6];
        distinct += (word & bit) != 0 ? 0 : 1;
        word |= bit;
    }
    return static_cast<double>(distinct) / static_cast<double>(std::min(count, values));
}

// In eight lanes, so that the additions need not wait for one another.
static float sum_of_squares(const float *values, size_t count) {
    float lanes[8] = {};
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (size_t lane = 0; lane < 8; ++lane) {
            lanes[lane] += values[i + lane] * values[i + lane];
        }
    }
    for (; i < count; ++i) {
        lanes[0] += values[i] * values[i];
    }
    float sum = 0.0F;
    for (const float lane : lanes) {
        sum += lane;
    }
    return sum;
}

struct Spread {
    float mean, variance;
};

// The gray formats' levels are whole numbers, summed exactly and quickly as such.
static Spread brightness_spread(const uint32_t *pixels, const float *brightness, size_t count,
                                bool gray) {
    const auto n = static_cast<float>(count);
    if (gray) {
        uint32_t sum = 0;
        uint32_t square_sum = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t level = pixels[i] & 0xFFU;
            sum += level;
            square_sum += level * level;
        }
        const float mean = static_cast<float>(sum) / n;
        return {mean, static_cast<float>(square_sum) / n - mean * mean};
    }
    float sum = 0.0F;
    for (size_t i = 0; i < count; ++i) {
        sum += brightness[i];
    }
    const float mean = sum / n;
    return {mean, sum_of_squares(brightness, count) / n - mean * mean};
}

// The weight of count steps between count + 1 pixels whose brightness has the given variance.
static double stretch_weight(const uint32_t *pixels, size_t count, float step_power, float variance,
                             bool gray, size_t values) {
    const double rough = std::min(
        1.0, static_cast<double>(step_power / static_cast<float>(count) / (2.0F * variance)));
    return 1.0 - rough * distinct_share(pixels, count + 1, gray, values);
}

// A stretch's weight, the root mean square of its steps, and the mean and spread of its
// brightness.
struct StretchScale {
    float weight, steps, level_mean, levels;
    float shared; // the weight shared with the neighbours, or 0 where the stretch is left out
};

// The weight of each stretch and what its steps and levels are divided by; a weight of 0 for
// flat stretches.
static void measure_stretches(const float *steps, const uint32_t *pixels, const float *brightness,
                              size_t count, uint16_t format, std::vector<StretchScale> &scales) {
    const bool gray = format_bits(format) <= 8;
    const size_t values = format_bits(format) < 8 ? size_t{1} << format_bits(format) : SIZE_MAX;
    scales.clear();
    for (size_t start = 0; start < count; start += STRETCH) {
        const size_t end = std::min(count, start + STRETCH);
        const float power = sum_of_squares(steps + start, end - start);
        const Spread spread =
            brightness_spread(pixels + start + 1, brightness + start + 1, end - start, gray);
        if (power <= 0.0F || spread.variance <= 0.0F) {
            scales.push_back({0.0F, 1.0F, 0.0F, 1.0F, 0.0F});
            continue;
        }
        const double weight =
            stretch_weight(pixels + start, end - start, power, spread.variance, gray, values);
        scales.push_back({static_cast<float>(weight),
                          std::sqrt(power / static_cast<float>(end - start)), spread.mean,
                          std::sqrt(spread.variance), 0.0F});
    }
}

// Each stretch's weight, half its own and a quarter of each neighbour's: a stretch beside a
// picture-like one is taken as part of that picture.
static void share_weights(std::vector<StretchScale> &scales) {
    for (size_t s = 0; s < scales.size(); ++s) {
        const float own = scales[s].weight;
        const float before = s > 0 ? scales[s - 1].weight : own;
        const float after = s + 1 < scales.size() ? scales[s + 1].weight : own;
        const float shared = own > 0.0F ? 0.5F * own + 0.25F * (before + after) : 0.0F;
        // Too little to matter, and the FFT of subnormal numbers is many times slower.
        scales[s].shared = shared < WEIGHT_LEAST ? 0.0F : shared;
    }
}

// The steps of each stretch scaled to the stretch's weight in power.
static void equalise_steps(float *steps, size_t count, const std::vector<StretchScale> &scales) {
    for (size_t s = 0; s < scales.size(); ++s) {
        const size_t start = s * STRETCH;
        const size_t end = std::min(count, start + STRETCH);
        const float scale = scales[s].shared / scales[s].steps;
        for (size_t i = start; i < end; ++i) {
            steps[i] *= scale;
        }
    }
}

// The brightness of each stretch less the stretch's mean, scaled the same way.
static void equalise_levels(const float *brightness, size_t count,
                            const std::vector<StretchScale> &scales, float *levels) {
    for (size_t s = 0; s < scales.size(); ++s) {
        const size_t start = s * STRETCH;
        const size_t end = std::min(count, start + STRETCH);
        const float scale = scales[s].shared / scales[s].levels;
        for (size_t i = start; i < end; ++i) {
            levels[i] = (brightness[i + 1] - scales[s].level_mean) * scale;
        }
    }
}

// The fields of each format's pixels (colour channels, the fourth byte of 32-bit pixels, the
// gray level of the narrow formats), found in the screen pixel its converter writes: a byte of
// it, less the low bits that the widening to 8 bits added.
struct PixelField {
    uint8_t shift; // of the field's widened value in the screen pixel
    uint8_t drop;  // low bits of the widened value that the field does not have
};

struct FormatFields {
    uint8_t count;
    PixelField fields[4];
};

static const FormatFields FORMAT_FIELDS[FORMAT_COUNT] = {
    {1, {{16, 7}}},                          // 1 bit: 0 or 255
    {1, {{16, 6}}},                          // 2 bit: 85 x v
    {1, {{16, 4}}},                          // 4 bit: 17 x v
    {1, {{16, 4}}},                          // 4 bit, nibbles swapped
    {1, {{16, 0}}},                          // 8 bit
    {3, {{16, 3}, {8, 3}, {0, 3}}},          // XRGB 1555
    {3, {{16, 3}, {8, 2}, {0, 3}}},          // RGB 565
    {3, {{16, 0}, {8, 0}, {0, 0}}},          // 24 bit
    {4, {{16, 0}, {8, 0}, {0, 0}, {24, 0}}}, // 32 bit, the fourth byte too
};

// How rough the format's reading of the region is: in each stretch of STRETCH pixels and for
// each field of the pixels (colour channel, the fourth byte of 32-bit pixels, the gray level
// of the narrow formats), the mean square change from one pixel to the next over twice the
// field's variance in the stretch, which is 0 when neighbours are alike and 1 when they are
// no more alike than any two pixels of the stretch; a flat field counts as 0. Averaged over
// the fields and stretches, which cover the same bytes in every format. Each field is
// measured against itself, whatever its width: read in its own format a picture is smooth,
// read in another its channels, bit fields or nibbles land beside one another (and a plain
// background that is flat in its own format shows the bit pattern of its colour in a narrower
// one). Random filler is rough in every format, zeros smooth in every one.
struct Roughness {
    double sum;
    double count;
};

static double field_value(uint32_t pixel, PixelField field) {
    return static_cast<double>(((pixel >> field.shift) & 0xFFU) >> field.drop);
}

static void add_stretch_roughness(const uint32_t *pixels, size_t count, PixelField field,
                                  Roughness &roughness) {
    const double n = static_cast<double>(count);
    double mean = 0.0;
    for (size_t i = 0; i < count; ++i) {
        mean += field_value(pixels[i], field);
    }
    mean /= n;
    double variance = 0.0;
    double step_power = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double value = field_value(pixels[i], field);
        variance += (value - mean) * (value - mean);
        if (i > 0) {
            const double step = value - field_value(pixels[i - 1], field);
            step_power += step * step;
        }
    }
    variance /= n;
    if (variance > 0.0) {
        roughness.sum += std::min(1.0, step_power / (n - 1.0) / (2.0 * variance));
    }
    roughness.count += 1.0;
}

// Roughness is an average: a few thousand stretches spread over the region tell it as well as
// all of them, so long regions have only every n-th stretch measured.
constexpr uint64_t ROUGHNESS_STRETCHES = 8192;

static size_t roughness_sampling(uint64_t pixels) {
    return static_cast<size_t>(std::max<uint64_t>(1, pixels / (STRETCH * ROUGHNESS_STRETCHES)));
}

static void add_roughness(const uint32_t *pixels, size_t count, uint16_t format, size_t sampling,
                          Roughness &roughness) {
    const FormatFields &fields = FORMAT_FIELDS[format];
    for (size_t start = 0; start + 1 < count; start += STRETCH * sampling) {
        const size_t end = std::min(count, start + STRETCH + 1);
        for (uint8_t f = 0; f < fields.count; ++f) {
            add_stretch_roughness(pixels + start, end - start, fields.fields[f], roughness);
        }
    }
}

// Brightness of each pixel: the gray level itself for the gray formats, else the luma.
static void brightness_of(const uint32_t *pixels, size_t count, bool gray, float *out) {
    if (gray) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = static_cast<float>(pixels[i] & 0xFFU);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        out[i] = pixel_luma(pixels[i]);
    }
}

// A picture of soft shades (a pale icon, a photo's sky) has steps too faint and scattered to
// line up, but its brightness, less each stretch's mean, does. That correlation is high at
// every short lag of a smooth picture, so it counts only by how much it stands above the
// lags LEVEL_REACH pixels to either side: a peak at the row width, nothing on a smooth slope.
// The formats of one and two bits have no shades to speak of and are spared its cost, and
// widths beyond 32768 pixels its buffers (which grow with the widest width), so that the
// memory stays what the steps alone take there.
constexpr double LEVEL_SHARE = 0.5;
constexpr size_t LEVEL_REACH = 4;
constexpr unsigned LEVEL_LEAST_BITS = 4;
constexpr size_t LEVEL_LARGEST_BLOCK = size_t{1} << 16;

static std::vector<double> normalise_sums(const std::vector<double> &sums, uint64_t pixels,
                                          uint32_t max_lag) {
    // Per product, since longer lags have fewer pairs.
    const double count = static_cast<double>(pixels - 1);
    std::vector<double> correlation(max_lag + 1, 0.0);
    const double energy = sums[0] / count;
    if (energy <= 0.0) {
        return correlation;
    }
    for (uint32_t lag = 1; lag <= max_lag && lag < pixels - 1; ++lag) {
        correlation[lag] = sums[lag] / count / energy;
    }
    return correlation;
}

// The brightness correlation's peaks added to the steps' correlation.
static void add_level_peaks(const std::vector<double> &levels, std::vector<double> &correlation) {
    for (size_t lag = LEVEL_REACH + 1; lag + LEVEL_REACH < correlation.size(); ++lag) {
        const double beside = 0.5 * (levels[lag - LEVEL_REACH] + levels[lag + LEVEL_REACH]);
        correlation[lag] += LEVEL_SHARE * (levels[lag] - beside);
    }
}

// One block's worth of a format's pixels, after the pixel before it, and what is made of them.
struct EvidenceBlock {
    std::vector<uint32_t> pixels;
    std::vector<float> brightness;
    std::vector<float> steps;
    std::vector<float> levels;
};

FormatEvidence read_evidence(const EvidenceRegion &region, uint16_t format, uint64_t pixels,
                             uint32_t max_lag) {
    const size_t block = block_for(max_lag);
    LagCorrelation step_state = lag_correlation_start(block);
    std::optional<LagCorrelation> level_state;
    if (format_bits(format) >= LEVEL_LEAST_BITS && block <= LEVEL_LARGEST_BLOCK) {
        level_state = lag_correlation_start(block);
    }
    PixelReader reader = pixel_reader_start(region.bytes, region.length, region.bit, format);
    EvidenceBlock in{std::vector<uint32_t>(block + 1), std::vector<float>(block + 1),
                     std::vector<float>(block), std::vector<float>(block)};
    std::vector<StretchScale> scales;
    Roughness roughness{0.0, 0.0};
    const bool gray = format_bits(format) <= 8;
    const size_t sampling = roughness_sampling(pixels);
    size_t got = read_pixels(reader, in.pixels.data(), 1) > 0 ? block : 0;
    while (got == block) {
        got = read_pixels(reader, in.pixels.data() + 1, block);
        brightness_of(in.pixels.data(), got + 1, gray, in.brightness.data());
        for (size_t i = 0; i < got; ++i) {
            in.steps[i] = in.brightness[i + 1] - in.brightness[i];
        }
        add_roughness(in.pixels.data(), got + 1, format, sampling, roughness);
        measure_stretches(in.steps.data(), in.pixels.data(), in.brightness.data(), got, format,
                          scales);
        share_weights(scales);
        equalise_steps(in.steps.data(), got, scales);
        lag_correlation_add(step_state, in.steps.data(), got);
        if (level_state) {
            equalise_levels(in.brightness.data(), got, scales, in.levels.data());
            lag_correlation_add(*level_state, in.levels.data(), got);
        }
        in.pixels[0] = in.pixels[got];
    }
    FormatEvidence evidence;
    evidence.correlation = normalise_sums(lag_correlation_finish(step_state), pixels, max_lag);
    if (level_state) {
        add_level_peaks(normalise_sums(lag_correlation_finish(*level_state), pixels, max_lag),
                        evidence.correlation);
    }
    evidence.roughness = roughness.count > 0.0 ? roughness.sum / roughness.count : 1.0;
    return evidence;
}
