#include "scan/block_stats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

namespace {

// Formats narrower than a byte, described per byte value: the sum of the differences of the
// neighbouring fields inside the byte, and its first and last field in reading order.
struct FieldTable {
    std::array<uint8_t, 256> inner{};
    std::array<uint8_t, 256> first{};
    std::array<uint8_t, 256> last{};
};

constexpr unsigned field_at(unsigned byte, unsigned bits, bool swapped, unsigned k) {
    const unsigned count = 8 / bits;
    const unsigned index = swapped ? count - 1 - k : k; // swapped: the low nibble comes first
    return (byte >> (8 - bits * (index + 1))) & ((1U << bits) - 1);
}

constexpr FieldTable make_field_table(unsigned bits, bool swapped) {
    FieldTable table;
    const unsigned count = 8 / bits;
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned inner = 0;
        for (unsigned k = 0; k + 1 < count; ++k) {
            const unsigned a = field_at(byte, bits, swapped, k);
            const unsigned b = field_at(byte, bits, swapped, k + 1);
            inner += a > b ? a - b : b - a;
        }
        table.inner[byte] = static_cast<uint8_t>(inner);
        table.first[byte] = static_cast<uint8_t>(field_at(byte, bits, swapped, 0));
        table.last[byte] = static_cast<uint8_t>(field_at(byte, bits, swapped, count - 1));
    }
    return table;
}

// Bytes 1 to 4 apart that differ at least this share of two bytes drawn apart: noise.
constexpr double NOISE_RATIO = 0.9;

constexpr FieldTable FIELDS_1 = make_field_table(1, false);
constexpr FieldTable FIELDS_2 = make_field_table(2, false);
constexpr FieldTable FIELDS_4 = make_field_table(4, false);
constexpr FieldTable FIELDS_4_SWAPPED = make_field_table(4, true);

// Pixels per byte, or 0 for the formats of whole bytes; the field table of the narrow ones.
struct NarrowFormat {
    uint16_t format;
    unsigned bits;
    const FieldTable *table;
};
constexpr NarrowFormat NARROW_FORMATS[] = {
    {0, 1, &FIELDS_1}, {1, 2, &FIELDS_2}, {2, 4, &FIELDS_4}, {3, 4, &FIELDS_4_SWAPPED}};

// The inner differences of a byte in the four narrow formats, 16 bits each, in the order above.
constexpr std::array<uint64_t, 256> make_packed_inner() {
    std::array<uint64_t, 256> packed{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned k = 0; k < 4; ++k) {
            packed[byte] |= uint64_t{NARROW_FORMATS[k].table->inner[byte]} << (16 * k);
        }
    }
    return packed;
}
constexpr std::array<uint64_t, 256> PACKED_INNER = make_packed_inner();

float ratio_of(double neighbour_mean, double pair_mean) {
    if (pair_mean < 1e-3) {
        return FLAT_RATIO;
    }
    return static_cast<float>(neighbour_mean / pair_mean);
}

unsigned difference(unsigned a, unsigned b) {
    return a > b ? a - b : b - a;
}

// A histogram of values below BINS that knows which of its bins are filled, so that the mean
// difference of its pairs visits only those: a block of text or of small numbers fills a few
// dozen bins of 256.
template <unsigned BINS> struct SparseHistogram {
    std::array<uint16_t, BINS> counts{}; // a block's counts stay far below 2^16
    std::array<uint64_t, (BINS + 63) / 64> filled{};

    void add(unsigned value) {
        ++counts[value];
        filled[value / 64] |= uint64_t{1} << (value % 64);
    }
};

// Mean |x - y| over the ordered pairs, from the sum of |x - y| and the number of values.
double pair_mean(uint64_t total, uint64_t count) {
    if (count == 0) {
        return 0.0;
    }
    const double n = static_cast<double>(count);
    return 2.0 * static_cast<double>(total) / (n * n);
}

template <unsigned BINS> double mean_pair_difference_of(const SparseHistogram<BINS> &histogram) {
    uint64_t below_count = 0;
    uint64_t below_sum = 0;
    uint64_t total = 0;
    for (unsigned word = 0; word < histogram.filled.size(); ++word) {
        for (uint64_t bits = histogram.filled[word]; bits != 0; bits &= bits - 1) {
            const unsigned value = word * 64 + static_cast<unsigned>(std::countr_zero(bits));
            const uint64_t h = histogram.counts[value];
            total += h * (value * below_count - below_sum);
            below_count += h;
            below_sum += h * value;
        }
    }
    return pair_mean(total, below_count);
}

// Every field histogram follows from the histogram of the nibbles.
std::array<uint32_t, 16> field_histogram(const std::array<uint32_t, 16> &nibbles, unsigned bits) {
    std::array<uint32_t, 16> fields{};
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
        for (unsigned shift = 0; shift < 4; shift += bits) {
            fields[(nibble >> shift) & ((1U << bits) - 1)] += nibbles[nibble];
        }
    }
    return fields;
}

void measure_narrow(const uint8_t *bytes, size_t length, BlockSmoothness &out) {
    std::array<uint32_t, 16> nibbles{};
    for (size_t i = 0; i < length; ++i) {
        ++nibbles[bytes[i] >> 4];
        ++nibbles[bytes[i] & 15];
    }
    for (const NarrowFormat &narrow : NARROW_FORMATS) {
        const FieldTable &table = *narrow.table;
        uint64_t neighbours = table.inner[bytes[0]];
        for (size_t i = 1; i < length; ++i) {
            neighbours +=
                table.inner[bytes[i]] + difference(table.last[bytes[i - 1]], table.first[bytes[i]]);
        }
        const std::array<uint32_t, 16> fields = field_histogram(nibbles, narrow.bits);
        const unsigned count = 8 / narrow.bits;
        const double pairs = static_cast<double>(length * count - 1);
        out.ratio[narrow.format] = ratio_of(static_cast<double>(neighbours) / pairs,
                                            mean_pair_difference(fields.data(), 1U << narrow.bits));
    }
}

// Neighbouring pixels of the formats of whole bytes compare the same channel: 1, 3 or 4 bytes
// apart. Each channel has its own histogram; which byte is which channel does not matter.
template <unsigned CHANNELS> float measure_bytes(const uint8_t *bytes, size_t length) {
    if (length <= 2 * CHANNELS) {
        return 1.0F;
    }
    std::array<SparseHistogram<256>, CHANNELS> histograms{};
    uint64_t neighbours = 0;
    for (size_t i = 0; i < CHANNELS; ++i) {
        histograms[i].add(bytes[i]);
    }
    unsigned channel = 0;
    for (size_t i = CHANNELS; i < length; ++i) {
        histograms[channel].add(bytes[i]);
        channel = channel + 1 == CHANNELS ? 0 : channel + 1;
        neighbours += difference(bytes[i], bytes[i - CHANNELS]);
    }
    double pair_sum = 0;
    for (const auto &histogram : histograms) {
        pair_sum += mean_pair_difference_of(histogram);
    }
    return ratio_of(static_cast<double>(neighbours) / static_cast<double>(length - CHANNELS),
                    pair_sum / CHANNELS);
}

struct Channels16 {
    unsigned red_shift, green_shift, green_bits;
};
constexpr Channels16 CHANNELS_1555 = {10, 5, 5};
constexpr Channels16 CHANNELS_565 = {11, 5, 6};

float measure_16bit(const uint8_t *bytes, size_t length, const Channels16 &layout) {
    const size_t pixels = length / 2;
    if (pixels < 2) {
        return 1.0F;
    }
    SparseHistogram<32> red;
    SparseHistogram<64> green;
    SparseHistogram<32> blue;
    const unsigned green_mask = (1U << layout.green_bits) - 1;
    uint64_t neighbours = 0;
    unsigned last_r = 0;
    unsigned last_g = 0;
    unsigned last_b = 0;
    for (size_t k = 0; k < pixels; ++k) {
        const unsigned word = bytes[2 * k] | (unsigned{bytes[2 * k + 1]} << 8);
        const unsigned r = (word >> layout.red_shift) & 31;
        const unsigned g = (word >> layout.green_shift) & green_mask;
        const unsigned b = word & 31;
        red.add(r);
        green.add(g);
        blue.add(b);
        if (k > 0) {
            neighbours += difference(r, last_r) + difference(g, last_g) + difference(b, last_b);
        }
        last_r = r;
        last_g = g;
        last_b = b;
    }
    const double pair_sum = mean_pair_difference_of(red) + mean_pair_difference_of(green) +
                            mean_pair_difference_of(blue);
    return ratio_of(static_cast<double>(neighbours) / static_cast<double>(pixels - 1), pair_sum);
}

// The quick look that spares most blocks of compressed or random data the rest: in every
// format, neighbouring pixels lie 1 to 4 bytes apart, and bytes that far apart differ as much
// as any two bytes of the block do.
bool reads_as_noise(const uint8_t *bytes, size_t length) {
    SparseHistogram<256> histogram;
    uint64_t apart[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < length; ++i) {
        histogram.add(bytes[i]);
    }
    for (size_t i = 4; i < length; ++i) {
        for (size_t lag = 1; lag <= 4; ++lag) {
            apart[lag - 1] += difference(bytes[i], bytes[i - lag]);
        }
    }
    const double drawn_apart = mean_pair_difference_of(histogram);
    if (drawn_apart == 0) {
        return false; // one value throughout: flat, which the rest tells per format
    }
    const double pairs = static_cast<double>(length - 4);
    for (const uint64_t sum : apart) {
        if (static_cast<double>(sum) < NOISE_RATIO * drawn_apart * pairs) {
            return false;
        }
    }
    return true;
}

} // namespace

double mean_pair_difference(const uint32_t *histogram, unsigned bins) {
    // Sum over ordered pairs of |a - b|, from the counts and sums of the values below each bin;
    // in integers, which keep the loop short (a block's sums stay far below 2^64).
    uint64_t below_count = 0;
    uint64_t below_sum = 0;
    uint64_t total = 0;
    for (unsigned value = 0; value < bins; ++value) {
        const uint64_t h = histogram[value];
        total += h * (value * below_count - below_sum);
        below_count += h;
        below_sum += h * value;
    }
    return pair_mean(total, below_count);
}

BlockSmoothness measure_block(const uint8_t *bytes, size_t length) {
    BlockSmoothness out{};
    for (float &ratio : out.ratio) {
        ratio = 1.0F;
    }
    if (length < 16) {
        return out;
    }
    if (reads_as_noise(bytes, length)) {
        out.noise = true;
        return out;
    }
    measure_narrow(bytes, length, out);
    // One byte value throughout (an archive's padding, mostly): its pixels of whole bytes are
    // all alike, which the measures below would find the long way.
    if (std::all_of(bytes + 1, bytes + length, [&](uint8_t byte) { return byte == bytes[0]; })) {
        for (uint16_t format = 4; format < FORMAT_COUNT; ++format) {
            out.ratio[format] = FLAT_RATIO;
        }
        return out;
    }
    out.ratio[4] = measure_bytes<1>(bytes, length);
    out.ratio[7] = measure_bytes<3>(bytes, length);
    out.ratio[8] = measure_bytes<4>(bytes, length);
    const Channels16 *layouts[2] = {&CHANNELS_1555, &CHANNELS_565};
    for (unsigned which = 0; which < 2; ++which) {
        const uint16_t format = static_cast<uint16_t>(5 + which);
        for (uint8_t phase = 0; phase < 2; ++phase) {
            const float ratio = measure_16bit(bytes + phase, length - phase, *layouts[which]);
            if (phase == 0 || (ratio != FLAT_RATIO && ratio < out.ratio[format])) {
                out.ratio[format] = ratio;
                out.phase[format] = phase;
            }
        }
    }
    return out;
}

NarrowCell measure_narrow_cell(const uint8_t *bytes, size_t length) {
    NarrowCell cell{};
    if (length == 0) {
        return cell;
    }
    // The four formats' sums side by side, 16 bits each: a cell of up to 2 KiB stays below 2^16
    // in each (30 a byte at most).
    uint64_t neighbours = PACKED_INNER[bytes[0]];
    ++cell.nibbles[bytes[0] >> 4];
    ++cell.nibbles[bytes[0] & 15];
    for (size_t i = 1; i < length; ++i) {
        const unsigned before = bytes[i - 1];
        const unsigned here = bytes[i];
        ++cell.nibbles[here >> 4];
        ++cell.nibbles[here & 15];
        neighbours += PACKED_INNER[here] + difference(before & 1, here >> 7) +
                      (uint64_t{difference(before & 3, here >> 6)} << 16) +
                      (uint64_t{difference(before & 15, here >> 4)} << 32) +
                      (uint64_t{difference(before >> 4, here & 15)} << 48);
    }
    for (size_t k = 0; k < 4; ++k) {
        cell.neighbours[k] = static_cast<uint32_t>((neighbours >> (16 * k)) & 0xFFFF);
    }
    cell.first = bytes[0];
    cell.last = bytes[length - 1];
    cell.length = static_cast<uint32_t>(length);
    return cell;
}

uint16_t narrow_smooth_formats(const NarrowCell &before, const NarrowCell &after,
                               uint16_t format_mask) {
    std::array<uint32_t, 16> nibbles{};
    for (unsigned v = 0; v < 16; ++v) {
        nibbles[v] = before.nibbles[v] + after.nibbles[v];
    }
    const size_t length = size_t{before.length} + after.length;
    uint16_t formats = 0;
    for (size_t k = 0; k < std::size(NARROW_FORMATS); ++k) {
        const NarrowFormat &narrow = NARROW_FORMATS[k];
        if ((format_mask & (1U << narrow.format)) == 0 || length < 16) {
            continue;
        }
        const FieldTable &table = *narrow.table;
        const uint64_t neighbours = uint64_t{before.neighbours[k]} + after.neighbours[k] +
                                    difference(table.last[before.last], table.first[after.first]);
        const std::array<uint32_t, 16> fields = field_histogram(nibbles, narrow.bits);
        const unsigned count = 8 / narrow.bits;
        const double pairs = static_cast<double>(length * count - 1);
        const float ratio = ratio_of(static_cast<double>(neighbours) / pairs,
                                     mean_pair_difference(fields.data(), 1U << narrow.bits));
        if (ratio != FLAT_RATIO && ratio < SMOOTH_RATIO) {
            formats = static_cast<uint16_t>(formats | (1U << narrow.format));
        }
    }
    return formats;
}

namespace {

uint16_t formats_below(const BlockSmoothness &smoothness, uint16_t format_mask, float limit) {
    uint16_t formats = 0;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        const float ratio = smoothness.ratio[format];
        if ((format_mask & (1U << format)) != 0 && ratio != FLAT_RATIO && ratio < limit) {
            formats = static_cast<uint16_t>(formats | (1U << format));
        }
    }
    return formats;
}

} // namespace

uint16_t smooth_formats(const BlockSmoothness &smoothness, uint16_t format_mask) {
    return formats_below(smoothness, format_mask, SMOOTH_RATIO);
}

uint16_t loose_formats(const BlockSmoothness &smoothness, uint16_t format_mask) {
    return formats_below(smoothness, format_mask, LOOSE_RATIO);
}

uint16_t flat_formats(const BlockSmoothness &smoothness, uint16_t format_mask) {
    uint16_t formats = 0;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        if ((format_mask & (1U << format)) != 0 && smoothness.ratio[format] == FLAT_RATIO) {
            formats = static_cast<uint16_t>(formats | (1U << format));
        }
    }
    return formats;
}
