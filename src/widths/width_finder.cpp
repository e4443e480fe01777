#include "widths/width_finder.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "render/pixel_formats.h"
#include "widths/lag_correlation.h"
#include "widths/pixel_signal.h"

uint64_t region_pixels(size_t length, uint8_t bit, uint16_t format) {
    return pixels_in_bytes(length, bit, format_bits(format));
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

// Each short stretch of steps scaled to unit power, so that every stretch weighs the same:
// random filler, whose steps are large, then adds only noise, and a picture of gentle steps
// counts as much as one of hard edges. The roughness below is measured on stretches of the
// same length.
constexpr size_t STRETCH = 64;

// On top of that each stretch is weighted by how unlike filler it is, so that the filler on
// either side of a small picture adds less noise to its rows' likeness: random bytes are
// rough and take nearly every value they can, while a picture is smooth or, where rough
// (text, dithering, pixel art), made of a few values. The share of values is taken of those
// a stretch can hold: its pixels, or the levels of a narrow format (so 1-bit pictures are
// weighted by their smoothness alone). Stretches of almost no weight are left out.
constexpr double WEIGHT_LEAST = 1.0 / 64;

// The share of the values it can hold that a stretch's pixels take, counted in a set of bits: a
// gray level is its own place, a screen pixel is hashed to one of 4096, where the few collisions of
// a stretch's 65 values hardly change the share.
static double distinct_share(const uint32_t *pixels, size_t count, bool gray, size_t values) {
    if (values == 2) {
        return 1.0; // both levels, since the stretch is not flat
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

// The steps of each stretch, and its brightness less the stretch's mean, scaled to the
// stretch's weight in power.
struct StretchScale {
    float weight, steps, level_mean, levels;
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
            scales.push_back({0.0F, 1.0F, 0.0F, 1.0F});
            continue;
        }
        const double weight =
            stretch_weight(pixels + start, end - start, power, spread.variance, gray, values);
        scales.push_back({static_cast<float>(weight),
                          std::sqrt(power / static_cast<float>(end - start)), spread.mean,
                          std::sqrt(spread.variance)});
    }
}

static void equalise_stretches(float *steps, float *levels, const uint32_t *pixels,
                               const float *brightness, size_t count, uint16_t format,
                               std::vector<StretchScale> &scales) {
    measure_stretches(steps, pixels, brightness, count, format, scales);
    for (size_t s = 0; s < scales.size(); ++s) {
        const size_t start = s * STRETCH;
        const size_t end = std::min(count, start + STRETCH);
        float weight = scales[s].weight;
        if (weight > 0.0F) {
            // A stretch beside a picture-like one is taken as part of that picture.
            const float before = s > 0 ? scales[s - 1].weight : weight;
            const float after = s + 1 < scales.size() ? scales[s + 1].weight : weight;
            weight = 0.5F * weight + 0.25F * (before + after);
        }
        if (weight < WEIGHT_LEAST) {
            // Too little to matter, and the FFT of subnormal numbers is many times slower.
            std::fill(steps + start, steps + end, 0.0F);
            std::fill(levels + start, levels + end, 0.0F);
            continue;
        }
        const float step_scale = weight / scales[s].steps;
        const float level_scale = weight / scales[s].levels;
        for (size_t i = start; i < end; ++i) {
            steps[i] *= step_scale;
            levels[i] = (brightness[i + 1] - scales[s].level_mean) * level_scale;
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

// What a format's reading of the region says: the correlation of its horizontal brightness
// steps at every lag up to the widest, and its roughness. The steps of one row repeat in the
// next when the lag is the row width, while smooth areas, constant filler and the brightness
// level itself, which lift every short lag of the raw values, give no steps.
//
// A picture of soft shades (a pale icon, a photo's sky) has steps too faint and scattered to
// line up, but its brightness, less each stretch's mean, does. That correlation is high at
// every short lag of a smooth picture, so it counts only by how much it stands above the
// lags LEVEL_REACH pixels to either side: a peak at the row width, nothing on a smooth slope.
// The formats of one and two bits have no shades to speak of and are spared its cost.
constexpr double LEVEL_SHARE = 0.5;
constexpr size_t LEVEL_REACH = 4;
constexpr unsigned LEVEL_LEAST_BITS = 4;

struct FormatEvidence {
    std::vector<double> correlation;
    double roughness; // 0 for flat data, about 1 for random
};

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

static FormatEvidence read_evidence(const WidthQuery &query, uint16_t format, uint64_t pixels,
                                    uint32_t max_lag) {
    const size_t block = block_for(max_lag);
    LagCorrelation step_state = lag_correlation_start(block);
    std::optional<LagCorrelation> level_state;
    if (format_bits(format) >= LEVEL_LEAST_BITS) {
        level_state = lag_correlation_start(block);
    }
    PixelReader reader = pixel_reader_start(query.bytes, query.length, query.bit, format);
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
        equalise_stretches(in.steps.data(), in.levels.data(), in.pixels.data(),
                           in.brightness.data(), got, format, scales);
        lag_correlation_add(step_state, in.steps.data(), got);
        if (level_state) {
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

// ---- Candidates ---------------------------------------------------------------------------

// A picture W pixels wide lines up at 2W and 3W too, often as well as at W when its rows
// change slowly: a width is taken for a multiple when a divisor of it lines up nearly as well.
constexpr uint32_t LARGEST_DIVISOR = 8;
constexpr double DIVISOR_SHARE = 0.75;
constexpr double MULTIPLE_PENALTY = 0.5;

// Byte patterns shorter than this (the channels of a pixel, aligned words of machine code)
// repeat without being rows, so strides below it count for less.
constexpr double SHORT_STRIDE_BITS = 64.0;
// For pixels of a byte or more, the diagonal neighbours count in part: the edges of a small
// round picture move a pixel or two from one row to the next.
constexpr double NEIGHBOUR_SHARE = 0.25;

static bool is_peak(const std::vector<double> &values, uint32_t at) {
    return values[at] > 0.0 && values[at] >= values[at - 1] && values[at] >= values[at + 1];
}

// Frames stacked one above the other line up at the frame's height in bytes as well as at
// the rows, and better when the frames are alike. It is told from a row of tiles (bricks,
// glyphs) that repeat within the picture's width by what lies between: a stack's rows grow
// less alike with their distance until the next frame, while tiles side by side are about
// as alike at every distance. The stack's row width then takes the lead.
constexpr uint32_t STACK_MOST_ROWS = 64;
constexpr uint32_t STACK_LEAST_ROWS = 8;
constexpr double STACK_SHARE = 0.4;
constexpr double STACK_VALLEY = 0.2;
constexpr double STACK_NEXT_SHARE = 0.5;
constexpr double STACK_FOLLOWER = 0.9;

static double mean_between(const std::vector<double> &correlation, uint32_t row, uint32_t rows) {
    double sum = 0.0;
    for (uint32_t k = 2; k < rows; ++k) {
        sum += correlation[k * row];
    }
    return sum / (rows - 2);
}

static double stack_factor(const std::vector<double> &correlation, uint32_t width,
                           uint32_t min_width) {
    double factor = 1.0;
    const double own = correlation[width];
    for (uint32_t rows = STACK_LEAST_ROWS; rows <= STACK_MOST_ROWS && width / rows >= min_width;
         ++rows) {
        const uint32_t row = width / rows;
        if (width % rows != 0 || !is_peak(correlation, row) ||
            correlation[row] < STACK_SHARE * own) {
            continue;
        }
        const double floor = std::min(correlation[row], own);
        if (correlation[2 * row] >= STACK_NEXT_SHARE * correlation[row] &&
            mean_between(correlation, row, rows) < STACK_VALLEY * floor) {
            factor = std::min(factor, STACK_FOLLOWER * correlation[row] / own);
        }
    }
    return factor;
}

// A divisor lines up nearly as well as this width: the first one found, or 0.
static uint32_t close_divisor(const std::vector<double> &correlation, uint32_t width,
                              uint32_t min_width) {
    for (uint32_t divisor = 2; divisor <= LARGEST_DIVISOR; ++divisor) {
        const uint32_t part = width / divisor;
        if (width % divisor == 0 && part >= min_width && is_peak(correlation, part) &&
            correlation[part] >= DIVISOR_SHARE * correlation[width]) {
            return part;
        }
    }
    return 0;
}

// A divisor that is itself a multiple of a smaller one and lines up less well than this width
// is a few tiles of a row of tiles (bricks, glyphs), which line up with one another all
// along the row; it says nothing about the rows. A multiple of the rows lines up less well
// the further apart they are.
static double multiple_factor(const std::vector<double> &correlation, uint32_t width,
                              uint32_t min_width) {
    for (uint32_t divisor = 2; divisor <= LARGEST_DIVISOR; ++divisor) {
        const uint32_t part = width / divisor;
        if (width % divisor == 0 && part >= min_width && is_peak(correlation, part) &&
            correlation[part] >= DIVISOR_SHARE * correlation[width] &&
            (correlation[part] >= correlation[width] ||
             close_divisor(correlation, part, min_width) == 0)) {
            return MULTIPLE_PENALTY;
        }
    }
    return stack_factor(correlation, width, min_width);
}

static uint32_t pixels_per_byte(uint16_t format) {
    const uint32_t bits = format_bits(format);
    return bits < 8 ? 8 / bits : 1;
}

// For the formats narrower than a byte, how much better the steps line up at a lag than one
// byte to either side: data with a byte-sized pattern (text, machine code) read in such a
// format line up at every multiple of a byte alike and so gain nothing, while a picture's rows
// line up at their width and much less a byte off. The wider formats take the correlation
// as it is: a pixel to either side are the diagonal neighbours, alike in smooth pictures.
static std::vector<double> row_likeness(const std::vector<double> &correlation, uint32_t reach,
                                        uint32_t widest) {
    std::vector<double> likeness(widest + 1, 0.0);
    for (uint32_t lag = 1; lag <= widest; ++lag) {
        if (reach == 1) {
            likeness[lag] =
                correlation[lag] + NEIGHBOUR_SHARE * (correlation[lag - 1] + correlation[lag + 1]);
            continue;
        }
        const double after = correlation[lag + reach];
        const double before = lag > reach ? correlation[lag - reach] : after;
        const double beside = std::max(0.0, 0.5 * (before + after));
        likeness[lag] = correlation[lag] - beside;
    }
    return likeness;
}

static double stride_factor(uint16_t format, uint32_t width) {
    const double stride_bits = static_cast<double>(width) * format_bits(format);
    return stride_bits >= SHORT_STRIDE_BITS ? 1.0 : std::sqrt(stride_bits / SHORT_STRIDE_BITS);
}

// Formats whose reading is rougher than the steadiest one lose this factor for every unit of
// the difference, so that of the formats whose rows line up at the same stride the one that
// reads the picture as a picture comes first.
constexpr double ROUGHNESS_WEIGHT = 80.0;

// One considered format: its region's size in pixels, the widths it can show and its
// evidence.
struct FormatReading {
    uint16_t format;
    uint32_t narrowest, widest;
    FormatEvidence evidence;
};

// Widths above this are not considered: the blocks of the FFT, twice the largest width, and
// its buffers (tens of MiB) stay bounded whatever --max says.
constexpr uint64_t WIDTH_LARGEST = (1U << 20) - 16;

static bool read_format(const WidthQuery &query, uint16_t format, FormatReading &reading) {
    const uint64_t pixels = region_pixels(query.length, query.bit, format);
    const uint32_t narrowest = std::max<uint32_t>(query.min_width, 1);
    if (pixels < 2ULL * narrowest || narrowest > query.max_width) {
        return false;
    }
    const auto widest =
        static_cast<uint32_t>(std::min<uint64_t>({query.max_width, pixels / 2, WIDTH_LARGEST}));
    reading =
        FormatReading{format, narrowest, widest,
                      read_evidence(query, format, pixels, widest + pixels_per_byte(format) + 1)};
    return true;
}

// The likeness adds up several correlations and can pass 1 on clean pictures; the score
// keeps their order within 0 to 1 instead of cutting them all to 1.
static double score_of(double evidence) {
    return 1.0 - std::exp(-evidence);
}

static void add_candidates(const FormatReading &reading, double steadiest,
                           std::vector<WidthCandidate> &candidates) {
    const uint16_t format = reading.format;
    const std::vector<double> likeness =
        row_likeness(reading.evidence.correlation, pixels_per_byte(format), reading.widest + 1);
    const double format_factor =
        std::exp(ROUGHNESS_WEIGHT * (steadiest - reading.evidence.roughness));
    for (uint32_t width = reading.narrowest; width <= reading.widest; ++width) {
        if (!is_peak(likeness, width)) {
            continue;
        }
        const double evidence = likeness[width] *
                                multiple_factor(likeness, width, reading.narrowest) *
                                stride_factor(format, width) * format_factor;
        candidates.push_back({format, width, score_of(evidence)});
    }
}

// ---- Pixels of several bytes ---------------------------------------------------------------
// The bytes of pixels of three or four bytes change differently by their place in the pixel:
// a gray picture stored as 24-bit RGB has no changes inside its pixels at all, the fourth
// byte of 32-bit pixels is mostly constant. Read a byte at a time such data still look smooth
// (a gray picture three times as wide), so the narrow readings are charged with how unevenly
// the changes fall on the byte places. What is counted is whether a byte differs from the one
// before, not by how much: random filler then weighs no more than a picture's own changes,
// which are small but many.
constexpr double PIXEL_PLACE_WEIGHT = 0.6;

// Places of three bytes (and of two and four, with weights of their own): the unevenness
// is taken against the spread that places of data without such pixels show by chance (the
// square root of the count), so that a picture of a third of the region still tells, and
// only a clear excess charges the full weight.
constexpr double THREE_PLACE_WEIGHT = 0.3;
constexpr double TWO_PLACE_WEIGHT = 0.3;
constexpr double FOUR_PLACE_WEIGHT = 0.15;
constexpr double PLACE_SPREADS = 10.0;

// The byte changes counted by their place modulo 2, 3 and 4, in one pass.
struct PlaceSums {
    double two[2], three[3], four[4];
};

static PlaceSums place_sums(const WidthQuery &query) {
    uint64_t two[2] = {0, 0};
    uint64_t three[3] = {0, 0, 0};
    uint64_t four[4] = {0, 0, 0, 0};
    unsigned place_three = 1;
    for (size_t i = 1; i < query.length; ++i) {
        const uint64_t changed = query.bytes[i] != query.bytes[i - 1] ? 1 : 0;
        two[i & 1U] += changed;
        four[i & 3U] += changed;
        three[place_three] += changed;
        place_three = place_three == 2 ? 0 : place_three + 1;
    }
    PlaceSums sums{};
    std::copy(two, two + 2, sums.two);
    std::copy(three, three + 3, sums.three);
    std::copy(four, four + 4, sums.four);
    return sums;
}

struct PlaceSpread {
    double mean, least;
};

static PlaceSpread place_spread(const double *sums, unsigned places) {
    PlaceSpread spread{0.0, sums[0]};
    for (unsigned place = 0; place < places; ++place) {
        spread.mean += sums[place] / places;
        spread.least = std::min(spread.least, sums[place]);
    }
    return spread;
}

// 0 for even places, up to 1 when the quietest place has no changes.
static double unevenness(const double *sums, unsigned places) {
    const PlaceSpread spread = place_spread(sums, places);
    return spread.mean > 0.0 ? 1.0 - spread.least / spread.mean : 0.0;
}

// How many chance spreads the quietest place falls short of the mean, as a share of
// PLACE_SPREADS, at most 1.
static double significant_unevenness(const double *sums, unsigned places) {
    const PlaceSpread spread = place_spread(sums, places);
    if (spread.mean <= 0.0) {
        return 0.0;
    }
    return std::min(1.0, (spread.mean - spread.least) / std::sqrt(spread.mean) / PLACE_SPREADS);
}

// The charge for the readings of a byte or less: the unevenness over places of three bytes,
// and over four beyond what places of two explain, both as a share of the region and against
// chance; and the unevenness over places of two against chance (the high byte of 16-bit
// pixels changes less often than the low one).
static double pixel_place_charge(const WidthQuery &query) {
    const PlaceSums sums = place_sums(query);
    const double two = unevenness(sums.two, 2);
    const double four = unevenness(sums.four, 4);
    const double two_chance = significant_unevenness(sums.two, 2);
    const double four_chance = significant_unevenness(sums.four, 4);
    return std::max({THREE_PLACE_WEIGHT * significant_unevenness(sums.three, 3),
                     PIXEL_PLACE_WEIGHT * std::max(0.0, four - two), TWO_PLACE_WEIGHT * two_chance,
                     FOUR_PLACE_WEIGHT * std::max(0.0, four_chance - two_chance)});
}

// A multiple of a width listed above it in the same format says nothing new (that picture
// lines up there too), so the list leaves it out and keeps its places for widths that
// differ; unless it is four or more times that width and scores above the multiples beside
// it, as the rows of a strip of frames do when the listed width is a frame's.
constexpr uint32_t MULTIPLE_LEFT_OUT = 3;

static double score_at(const std::vector<WidthCandidate> &ranked, uint16_t format, uint64_t width) {
    for (const WidthCandidate &candidate : ranked) {
        if (candidate.format == format && candidate.width == width) {
            return candidate.score;
        }
    }
    return 0.0;
}

static bool multiple_of_listed(const std::vector<WidthCandidate> &ranked,
                               const std::vector<WidthCandidate> &listed,
                               const WidthCandidate &candidate) {
    for (const WidthCandidate &above : listed) {
        if (above.format != candidate.format || candidate.width <= above.width ||
            candidate.width % above.width != 0) {
            continue;
        }
        const uint64_t width = candidate.width;
        if (width / above.width <= MULTIPLE_LEFT_OUT ||
            score_at(ranked, candidate.format, width - above.width) >= candidate.score ||
            score_at(ranked, candidate.format, width + above.width) >= candidate.score) {
            return true;
        }
    }
    return false;
}

static std::vector<WidthCandidate> best_distinct(const std::vector<WidthCandidate> &ranked,
                                                 size_t top) {
    std::vector<WidthCandidate> listed;
    for (const WidthCandidate &candidate : ranked) {
        if (listed.size() >= top) {
            break;
        }
        if (!multiple_of_listed(ranked, listed, candidate)) {
            listed.push_back(candidate);
        }
    }
    return listed;
}

std::vector<WidthCandidate> rank_widths(const WidthQuery &query) {
    std::vector<FormatReading> readings;
    double steadiest = 1e9;
    const bool several = (query.format_mask & (query.format_mask - 1)) != 0;
    const double narrow_charge = several ? pixel_place_charge(query) : 0.0;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        FormatReading reading;
        if (((query.format_mask >> format) & 1U) != 0 && read_format(query, format, reading)) {
            if (format_bits(format) <= 8) {
                reading.evidence.roughness += narrow_charge;
            }
            steadiest = std::min(steadiest, reading.evidence.roughness);
            readings.push_back(std::move(reading));
        }
    }
    std::vector<WidthCandidate> candidates;
    for (const FormatReading &reading : readings) {
        add_candidates(reading, steadiest, candidates);
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const WidthCandidate &a, const WidthCandidate &b) { return a.score > b.score; });
    return best_distinct(candidates, query.top);
}
