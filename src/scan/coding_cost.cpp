#include "scan/coding_cost.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "render/pixel_formats.h"
#include "scan/pixel_units.h"
#include "widths/code_length.h"

namespace {

// A residual is coded as its class (0, or its sign and bit length) by counts that adapt as
// they go, then the bits below its top one as they are: few classes, so that a small region
// pays little for learning them.
constexpr unsigned MAX_CHANNEL_BITS = 8;
constexpr unsigned MAX_CLASSES = 2 * MAX_CHANNEL_BITS + 1;
constexpr unsigned MAX_CHANNELS = 4;
// Each channel's classes are counted apart by whether the pixel's neighbours are alike (a
// plain area, where it is most likely predicted exactly) and by whether the colour channel
// before it was predicted exactly (the channels of an edge change together).
constexpr unsigned CONTEXTS_PER_CHANNEL = 4;
constexpr unsigned PREDICTORS = 2;

struct Channel {
    unsigned shift, bits; // within the pixel's value
    bool follows;         // a colour channel after the first: it moves with the one before
};

struct Layout {
    unsigned count;
    Channel channels[MAX_CHANNELS];
};

// The channels of a pixel value as pixel_value reads it: blue, green and red from the low
// bits up, then the unused bit of XRGB 1555 or the fourth byte of 32 bits.
constexpr Layout layout_of(unsigned bits, bool rgb565) {
    if (bits <= 8) {
        return {1, {{0, bits, false}}};
    }
    if (bits == 16) {
        if (rgb565) {
            return {3, {{0, 5, false}, {5, 6, true}, {11, 5, true}}};
        }
        return {4, {{0, 5, false}, {5, 5, true}, {10, 5, true}, {15, 1, false}}};
    }
    if (bits == 24) {
        return {3, {{0, 8, false}, {8, 8, true}, {16, 8, true}}};
    }
    return {4, {{0, 8, false}, {8, 8, true}, {16, 8, true}, {24, 8, false}}};
}

template <unsigned BYTES> uint32_t pixel_value(const UnitStream &stream, uint64_t i) {
    if constexpr (BYTES == 0) {
        return narrow_field(stream, i);
    } else {
        const uint8_t *p = stream.bytes + i * BYTES;
        uint32_t value = 0;
        for (unsigned k = 0; k < BYTES; ++k) {
            value |= uint32_t{p[k]} << (8 * k);
        }
        return value;
    }
}

// The logarithm of the gamma function for x of at least a half: Stirling's series from 7 on,
// the recurrence below. (std::lgamma sets a global, the sign, which threads would share.)
double log_gamma(double x) {
    double shift = 0;
    while (x < 7) {
        shift -= std::log(x);
        x += 1;
    }
    const double inverse = 1 / x;
    const double inverse2 = inverse * inverse;
    return shift + (x - 0.5) * std::log(x) - x + 0.5 * std::log(2 * std::numbers::pi) +
           inverse * (1.0 / 12 - inverse2 * (1.0 / 360 - inverse2 / 1260));
}

// Bits to code the classes counted, one after another, with counts that start at a half each.
double adaptive_bits(const uint64_t *counts, unsigned classes) {
    static const double log_gamma_half = log_gamma(0.5);
    uint64_t total = 0;
    double nats = 0;
    for (unsigned k = 0; k < classes; ++k) {
        if (counts[k] > 0) { // a class never seen adds nothing
            total += counts[k];
            nats -= log_gamma(static_cast<double>(counts[k]) + 0.5) - log_gamma_half;
        }
    }
    if (total == 0) {
        return 0;
    }
    nats += log_gamma(static_cast<double>(total) + 0.5 * classes) - log_gamma(0.5 * classes);
    return nats / std::numbers::ln2;
}

struct Neighbours {
    uint32_t here, left, up, up_left, left2, up_left2; // left2: two pixels left
};

// A channel's field of a pixel value, in the levels of channel `to` (the one that follows it).
int field_of(uint32_t value, const Channel &channel, const Channel &to) {
    const int field = static_cast<int>((value >> channel.shift) & ((1U << channel.bits) - 1));
    return to.bits >= channel.bits ? field << (to.bits - channel.bits)
                                   : field >> (channel.bits - to.bits);
}

// The channel's predicted level: its own neighbours' median for the first colour channel;
// for the next ones, the level of the channel before in this pixel plus the median of their
// differences from it at the neighbours, so that channels that rise and fall together (and
// the equal channels of a gray pixel) cost what one does.
int predicted_level(const Neighbours &n, const Channel &channel, const Channel *before) {
    if (before == nullptr) {
        return median_prediction(field_of(n.left, channel, channel),
                                 field_of(n.up, channel, channel),
                                 field_of(n.up_left, channel, channel));
    }
    const auto difference = [&](uint32_t value) {
        return field_of(value, channel, channel) - field_of(value, *before, channel);
    };
    return field_of(n.here, *before, channel) +
           median_prediction(difference(n.left), difference(n.up), difference(n.up_left));
}

// The channel's level predicted from the steps to it instead: its left neighbour's level plus
// the median of the steps from the pixel before at the left, upper and upper left neighbours,
// for smooth pictures whose levels run on in gradients.
int predicted_by_steps(const Neighbours &n, const Channel &channel) {
    const auto level = [&](uint32_t value) { return field_of(value, channel, channel); };
    return level(n.left) + median_prediction(level(n.left) - level(n.left2),
                                             level(n.up) - level(n.up_left),
                                             level(n.up_left) - level(n.up_left2));
}

// The residual modulo the channel's range, as the nearest signed value.
int wrapped_residual(int level, int predicted, unsigned bits) {
    const int range = 1 << bits;
    int residual = (level - predicted) & (range - 1);
    if (bits > 1 && residual >= range / 2) {
        residual -= range;
    }
    return residual;
}

// What the samples of a region come to: the classes of each predictor's residuals, counted
// by channel and context, and the bits below their top ones.
struct Tally {
    std::array<std::array<std::array<uint64_t, MAX_CLASSES>, MAX_CHANNELS * CONTEXTS_PER_CHANNEL>,
               PREDICTORS>
        counts{};
    std::array<std::array<uint64_t, MAX_CHANNELS>, PREDICTORS> raw_bits{};
    uint64_t samples = 0;
};

// Every stride-th pixel from first to pixels, of BYTES bytes each (0: a field of a byte)
// laid out as the layout says (known here for whole bytes, so that the loops unroll), counted.
template <unsigned BYTES, bool RGB565>
void tally_pixels(const UnitStream &stream, const Layout &layout, uint64_t width, uint64_t first,
                  uint64_t pixels, uint64_t stride, Tally &tally) {
    constexpr Layout WHOLE = layout_of(8 * BYTES, RGB565);
    const Layout &own = BYTES == 0 ? layout : WHOLE;
    for (uint64_t i = first; i < pixels; i += stride, ++tally.samples) {
        const Neighbours n{
            pixel_value<BYTES>(stream, i),         pixel_value<BYTES>(stream, i - 1),
            pixel_value<BYTES>(stream, i - width), pixel_value<BYTES>(stream, i - width - 1),
            pixel_value<BYTES>(stream, i - 2),     pixel_value<BYTES>(stream, i - width - 2)};
        const unsigned plain = n.left == n.up_left && n.up == n.up_left ? 0 : 2;
        for (unsigned predictor = 0; predictor < PREDICTORS; ++predictor) {
            const Channel *before = nullptr;
            unsigned before_missed = 0;
            for (unsigned c = 0; c < own.count; ++c) {
                const Channel &channel = own.channels[c];
                const int predicted =
                    predictor == 1
                        ? predicted_by_steps(n, channel)
                        : predicted_level(n, channel, channel.follows ? before : nullptr);
                const int residual =
                    wrapped_residual(field_of(n.here, channel, channel), predicted, channel.bits);
                unsigned category = 0;
                if (residual != 0) {
                    const auto length_bits = static_cast<unsigned>(
                        std::bit_width(static_cast<unsigned>(std::abs(residual))));
                    tally.raw_bits[predictor][c] += length_bits - 1;
                    category = 2 * length_bits - (residual < 0 ? 1 : 0);
                }
                ++tally.counts[predictor][c * CONTEXTS_PER_CHANNEL + plain + before_missed]
                              [category];
                if (c == 0 || channel.follows) {
                    before = &channel;
                    before_missed = category == 0 ? 0 : 1;
                }
            }
        }
    }
}

} // namespace

double coding_cost(const uint8_t *bytes, size_t length, uint16_t format, uint32_t width,
                   uint64_t samples_wanted) {
    const unsigned bits = format_bits(format);
    const UnitStream stream = unit_stream(bytes, length, format);
    const uint64_t pixels = uint64_t{length} * 8 / bits;
    if (width == 0 || pixels < 2 * uint64_t{width} + 3) {
        return 1.0;
    }
    // Each channel is costed in either way of predicting it, and the cheaper one counts: the
    // reading of a picture is judged by how well it can be predicted, not by one predictor.
    Tally tally;
    const uint64_t first = uint64_t{width} + 2;
    const uint64_t stride = sample_stride(pixels - first, samples_wanted);
    const Layout layout = layout_of(bits, stream.rgb565);
    switch (bits) {
    case 8:
        tally_pixels<1, false>(stream, layout, width, first, pixels, stride, tally);
        break;
    case 16:
        if (stream.rgb565) {
            tally_pixels<2, true>(stream, layout, width, first, pixels, stride, tally);
        } else {
            tally_pixels<2, false>(stream, layout, width, first, pixels, stride, tally);
        }
        break;
    case 24:
        tally_pixels<3, false>(stream, layout, width, first, pixels, stride, tally);
        break;
    case 32:
        tally_pixels<4, false>(stream, layout, width, first, pixels, stride, tally);
        break;
    default:
        tally_pixels<0, false>(stream, layout, width, first, pixels, stride, tally);
    }
    double total = 0;
    for (unsigned c = 0; c < layout.count; ++c) {
        double cheapest = 0;
        for (unsigned predictor = 0; predictor < PREDICTORS; ++predictor) {
            double channel_bits = static_cast<double>(tally.raw_bits[predictor][c]);
            for (unsigned k = 0; k < CONTEXTS_PER_CHANNEL; ++k) {
                channel_bits +=
                    adaptive_bits(tally.counts[predictor][c * CONTEXTS_PER_CHANNEL + k].data(),
                                  2 * layout.channels[c].bits + 1);
            }
            cheapest = predictor == 0 ? channel_bits : std::min(cheapest, channel_bits);
        }
        total += cheapest;
    }
    return total / (static_cast<double>(tally.samples) * bits);
}

double inner_coding_cost(const uint8_t *bytes, size_t length, const ScanRegion &region,
                         uint32_t width, uint64_t samples) {
    const uint64_t row_bytes = (uint64_t{region.width} * format_bits(region.format) + 7) / 8;
    const unsigned pixel_bytes = format_bits(region.format) / 8;
    const uint64_t trim = region.rows >= MIN_INNER_ROWS ? COST_TRIM_ROWS * row_bytes : 0;
    uint64_t skip = (region.bit != 7 ? 1 : 0) + trim;
    if (trim > 0 && pixel_bytes > 1) {
        skip -= skip % pixel_bytes; // the pixels keep their phase
    }
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length) - trim;
    if (end <= region.offset + skip) {
        return 1.0;
    }
    return coding_cost(bytes + region.offset + skip, end - region.offset - skip, region.format,
                       width, samples);
}
