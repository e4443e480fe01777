#include "widths/format_choice.h"

#include <algorithm>
#include <cmath>

#include "render/pixel_formats.h"
#include "widths/byte_grid.h"
#include "widths/code_length.h"

// ---- Where the rows line up ---------------------------------------------------------------
// What tells the formats of one stride apart is how the bits of a row relate to their
// neighbours on the same row; the filler around a picture (random bytes, text, code) has its
// own bit patterns that would drown it. So the region is measured in short blocks, each
// weighing by how much better its bits agree with those one row (the stride) above than with
// those half a row further: only the picture's rows agree at the stride.
constexpr uint64_t BLOCK_BYTES = 64;
// At most this many blocks, spread evenly over the region: a few thousand tell the sums as
// well as all of them, and keep a long region's judgement to a few milliseconds.
constexpr uint64_t BLOCKS = 4096;

// The eight bits from bit offset `at` of the region on (counted from bit 7 of the first byte).
static uint32_t byte_at_bit(const uint8_t *bytes, uint64_t at) {
    const uint64_t index = at / 8;
    const uint32_t shift = static_cast<uint32_t>(at % 8);
    if (shift == 0) {
        return bytes[index];
    }
    return ((static_cast<uint32_t>(bytes[index]) << 8U | bytes[index + 1]) >> (8U - shift)) & 0xFFU;
}

// The excess of agreement that a block of random bytes reaches by chance (about three times
// its spread over a block), taken off so that filler weighs nothing.
constexpr double CHANCE_AGREEMENT = 0.1;

static double block_weight(const uint8_t *bytes, uint64_t first, uint64_t stride_bits) {
    const uint64_t far_bits = stride_bits + stride_bits / 2;
    int agree_row = 0;
    int agree_far = 0;
    for (uint64_t i = first; i < first + BLOCK_BYTES; ++i) {
        const uint32_t byte = bytes[i];
        agree_row += 8 - __builtin_popcount(byte ^ byte_at_bit(bytes, 8 * i - stride_bits));
        agree_far += 8 - __builtin_popcount(byte ^ byte_at_bit(bytes, 8 * i - far_bits));
    }
    return std::max(0.0, (agree_row - agree_far) / (8.0 * BLOCK_BYTES) - CHANCE_AGREEMENT);
}

// ---- Formats of a byte or less at one stride ---------------------------------------------------
// A picture of b-bit pixels has its bits alike at a distance of b bits (the same bit of the
// next pixel) more than at any other short distance: less it is a bit of another weight in the
// same pixel, more a pixel further on. For the two 4-bit formats the nibble that follows
// decides: a low nibble is followed by the next byte's high one, or the other way round.
struct NarrowChanges {
    double at[4];         // bit changes at distances 1, 2, 4 and 8, weighed
    double within;        // changes between the two nibbles of a byte
    double high_then_low; // changes from a byte's high nibble to the next byte's low one
    double low_then_high; // from a byte's low nibble to the next byte's high one
    double bits;          // bits weighed
};

static void add_narrow_block(const uint8_t *bytes, uint64_t first, double weight,
                             NarrowChanges &changes) {
    for (uint64_t i = first; i < first + BLOCK_BYTES; ++i) {
        const uint32_t byte = bytes[i];
        for (unsigned d = 0; d < 4; ++d) {
            changes.at[d] +=
                weight * __builtin_popcount(byte ^ byte_at_bit(bytes, 8 * i - (1U << d)));
        }
        changes.within += weight * __builtin_popcount((byte >> 4U) ^ (byte & 0xFU));
        const uint32_t before = bytes[i - 1];
        changes.high_then_low += weight * __builtin_popcount((before >> 4U) ^ (byte & 0xFU));
        changes.low_then_high += weight * __builtin_popcount((before & 0xFU) ^ (byte >> 4U));
    }
    changes.bits += weight * 8.0 * BLOCK_BYTES;
}

static NarrowChanges narrow_changes(const WidthQuery &query, uint64_t stride_bits) {
    NarrowChanges changes{};
    const uint64_t reach = (stride_bits + stride_bits / 2) / 8 + 2;
    if (query.length < reach + BLOCK_BYTES) {
        return changes;
    }
    const uint64_t span = query.length - reach - BLOCK_BYTES;
    const uint64_t step = std::max<uint64_t>(BLOCK_BYTES, span / BLOCKS);
    for (uint64_t first = reach; first <= reach + span; first += step) {
        const double weight = block_weight(query.bytes, first, stride_bits);
        if (weight > 0.0) {
            add_narrow_block(query.bytes, first, weight, changes);
        }
    }
    return changes;
}

static unsigned distance_index(uint16_t format) {
    switch (format_bits(format)) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        return 3;
    }
}

// Bit changes per bit where the format's pixels lie side by side; for the 4-bit formats those
// across the byte boundary count by their own order.
static double narrow_evidence(const NarrowChanges &changes, uint16_t format) {
    if (format_bits(format) == 4) {
        const bool swapped = (format_codes[format] & FMT_NIBBLE_SWAP) != 0;
        const double across = swapped ? changes.high_then_low : changes.low_then_high;
        return (changes.within + across) / changes.bits;
    }
    return changes.at[distance_index(format)] / changes.bits;
}

// How steeply a format loses with bit changes above the fewest, relative to them.
constexpr double NARROW_WEIGHT = 4.0;

static uint64_t stride_bits_of(FormatBest best) {
    return static_cast<uint64_t>(best.width) * format_bits(best.format);
}

// The formats of a byte or less whose best widths share one stride are weighed against one
// another by their bit changes.
static void weigh_narrow(const WidthQuery &query, const std::vector<FormatBest> &best,
                         std::vector<double> &factors) {
    std::vector<bool> done(best.size(), false);
    for (size_t i = 0; i < best.size(); ++i) {
        if (done[i] || format_bits(best[i].format) > 8) {
            continue;
        }
        const uint64_t stride = stride_bits_of(best[i]);
        std::vector<size_t> group;
        for (size_t j = i; j < best.size(); ++j) {
            if (format_bits(best[j].format) <= 8 && stride_bits_of(best[j]) == stride) {
                group.push_back(j);
                done[j] = true;
            }
        }
        if (group.size() < 2) {
            continue;
        }
        const NarrowChanges changes = narrow_changes(query, stride);
        if (changes.bits <= 0.0) {
            continue;
        }
        double least = 1e9;
        for (const size_t j : group) {
            least = std::min(least, narrow_evidence(changes, best[j].format));
        }
        for (const size_t j : group) {
            const double excess = narrow_evidence(changes, best[j].format) - least;
            factors[j] *= std::exp(-NARROW_WEIGHT * excess / std::max(least, 0.01));
        }
    }
}

// ---- The two 16-bit formats at one width --------------------------------------------------------
// The top bit of XRGB 1555 belongs to no channel and stays put, while in RGB 565 it is the top
// of red and changes where red crosses the middle. Read as 1555, a light picture stored as
// 565 is still smooth (the rest of its bits happen to fall into fields that change gently),
// so the top bit is what tells: when it changes along the rows about as often as the top bits
// of the other fields, it is the top of a field; when it never changes while they change
// often, it is the unused bit (a 565 picture can be dark throughout, so only a clear case
// counts).
constexpr double TOP_BIT_SHARE = 0.25;
constexpr double UNUSED_SHARE = 0.02;
constexpr double UNUSED_CHANGES = 20.0; // weighed changes of the other top bits
constexpr double TOP_BIT_FACTOR = 0.3;

struct WordChanges {
    double top, others; // weighed changes of bit 15, and of bits 10 and 4
};

static WordChanges word_changes(const WidthQuery &query, uint64_t stride_bits) {
    WordChanges changes{0.0, 0.0};
    const uint64_t reach = ((stride_bits + stride_bits / 2) / 8 + 2 + 1) & ~uint64_t{1};
    if (query.length < reach + BLOCK_BYTES) {
        return changes;
    }
    const uint64_t span = query.length - reach - BLOCK_BYTES;
    const uint64_t step = std::max<uint64_t>(BLOCK_BYTES, span / BLOCKS / 2 * 2);
    for (uint64_t first = reach; first <= reach + span; first += step) {
        const double weight = block_weight(query.bytes, first, stride_bits);
        if (weight <= 0.0) {
            continue;
        }
        for (uint64_t i = first; i < first + BLOCK_BYTES; i += 2) {
            const uint32_t word = query.bytes[i] | (query.bytes[i + 1] << 8U);
            const uint32_t before = query.bytes[i - 2] | (query.bytes[i - 1] << 8U);
            const uint32_t changed = word ^ before;
            changes.top += weight * static_cast<double>((changed >> 15U) & 1U);
            changes.others += weight * 0.5 *
                              static_cast<double>(((changed >> 10U) & 1U) + ((changed >> 4U) & 1U));
        }
    }
    return changes;
}

static void weigh_sixteen(const WidthQuery &query, const std::vector<FormatBest> &best,
                          std::vector<double> &factors) {
    size_t xrgb = best.size();
    size_t rgb = best.size();
    for (size_t i = 0; i < best.size(); ++i) {
        if (format_bits(best[i].format) == 16) {
            ((format_codes[best[i].format] & FMT_RGB565) != 0 ? rgb : xrgb) = i;
        }
    }
    if (xrgb == best.size() || rgb == best.size() || best[xrgb].width != best[rgb].width) {
        return;
    }
    const WordChanges changes = word_changes(query, stride_bits_of(best[xrgb]));
    if (changes.others > 0.0 && changes.top >= TOP_BIT_SHARE * changes.others) {
        factors[xrgb] *= TOP_BIT_FACTOR;
    } else if (changes.others >= UNUSED_CHANGES && changes.top <= UNUSED_SHARE * changes.others) {
        factors[rgb] *= TOP_BIT_FACTOR;
    }
}

// ---- Bytes per pixel at one stride ---------------------------------------------------------
// The bytes of pixels of two, three or four bytes change differently by their place in the
// pixel (the high byte of a 16-bit pixel less often than the low one; a gray picture stored
// as 24-bit has no changes inside its pixels; the fourth byte of 32-bit pixels is mostly
// constant). Where the rows line up, the byte changes are counted by place modulo 12, and the
// period whose places differ clearly beyond chance (and beyond what a shorter period that
// divides it explains) names the bytes per pixel; formats of another size at that stride
// lose.
constexpr double PLACE_SIGNIFICANCE = 30.0;
// The factor of the formats of another size: a tenth where the places are just clear, a tenth
// less for each further step of that size, at least PLACE_FLOOR, so that a clear case
// outweighs the roughness comparison.
constexpr double PLACE_FACTOR = 0.1;
constexpr double PLACE_STEEPNESS = 1.0;
constexpr double PLACE_FLOOR = 1e-4;
constexpr unsigned PLACES = 12;

static void place_changes(const WidthQuery &query, uint64_t stride_bits, double *changes) {
    const uint64_t reach = ((stride_bits + stride_bits / 2) / 8 + 2 + PLACES) / PLACES * PLACES;
    if (query.length < reach + BLOCK_BYTES) {
        return;
    }
    const uint64_t span = query.length - reach - BLOCK_BYTES;
    const uint64_t step = std::max<uint64_t>(BLOCK_BYTES / 4 * 3, span / BLOCKS / PLACES * PLACES);
    for (uint64_t first = reach; first <= reach + span; first += step) {
        const double weight = block_weight(query.bytes, first, stride_bits);
        if (weight <= 0.0) {
            continue;
        }
        for (uint64_t i = first; i < first + BLOCK_BYTES / 4 * 3; ++i) {
            changes[i % PLACES] += weight * (query.bytes[i] != query.bytes[i - 1] ? 1.0 : 0.0);
        }
    }
}

// How far the changes summed by place modulo period stray from even, against chance: the
// chi-square of the period's sums.
static double place_spread(const double *changes, unsigned period) {
    double sums[4] = {};
    double total = 0.0;
    for (unsigned place = 0; place < PLACES; ++place) {
        sums[place % period] += changes[place];
        total += changes[place];
    }
    if (total <= 0.0) {
        return 0.0;
    }
    const double expected = total / period;
    double spread = 0.0;
    for (unsigned r = 0; r < period; ++r) {
        spread += (sums[r] - expected) * (sums[r] - expected) / expected;
    }
    return spread;
}

// How uneven the places are beyond chance (the chi-square) and in size (the square root of
// the chi-square per change, 0 for even places, about 1 when all changes fall on one place
// of the period): a long region makes small wobbles significant, so both must be clear.
struct PeriodUnevenness {
    double chi_square, size;
};

static PeriodUnevenness spread_of(const double *changes, unsigned period, unsigned within) {
    double total = 0.0;
    for (unsigned place = 0; place < PLACES; ++place) {
        total += changes[place];
    }
    const double chi_square =
        place_spread(changes, period) - (within > 1 ? place_spread(changes, within) : 0.0);
    return {chi_square, total > 0.0 ? std::sqrt(std::max(0.0, chi_square) / total) : 0.0};
}

// The sizes of unevenness taken as clear, per period: measured on real pictures, the places of
// 8-bit gray ones stray by up to about 0.2 over periods of two and four bytes.
constexpr double SIZE_TWO = 0.25;
constexpr double SIZE_THREE = 0.2;
constexpr double SIZE_FOUR = 0.3;

static bool clear(PeriodUnevenness spread, double size) {
    return spread.chi_square > PLACE_SIGNIFICANCE && spread.size > size;
}

// 1 (no clear period), 2, 3 or 4.
// The bytes per pixel that the places name (1 when none is clear), and how far past its size
// of clear unevenness they are: 1 at that size, 2 at twice it.
struct PixelSize {
    unsigned bytes;
    double clearness;
};

static PixelSize pixel_size_of(const double *changes) {
    const PeriodUnevenness two = spread_of(changes, 2, 1);
    const PeriodUnevenness three = spread_of(changes, 3, 1);
    const PeriodUnevenness four = spread_of(changes, 4, 2);
    if (clear(three, SIZE_THREE) && three.size >= std::max(two.size, four.size)) {
        return {3, three.size / SIZE_THREE};
    }
    if (clear(four, SIZE_FOUR) && four.size >= two.size) {
        return {4, four.size / SIZE_FOUR};
    }
    if (clear(two, SIZE_TWO)) {
        return {2, two.size / SIZE_TWO};
    }
    return {1, 0.0};
}

static unsigned bytes_per_pixel(uint16_t format) {
    return std::max(1U, format_bits(format) / 8U);
}

static void weigh_places(const WidthQuery &query, const std::vector<FormatBest> &best,
                         std::vector<double> &factors) {
    std::vector<bool> done(best.size(), false);
    for (size_t i = 0; i < best.size(); ++i) {
        if (done[i]) {
            continue;
        }
        const uint64_t stride = stride_bits_of(best[i]);
        std::vector<size_t> group;
        bool sizes_differ = false;
        for (size_t j = i; j < best.size(); ++j) {
            if (stride_bits_of(best[j]) == stride) {
                group.push_back(j);
                done[j] = true;
                sizes_differ = sizes_differ ||
                               bytes_per_pixel(best[j].format) != bytes_per_pixel(best[i].format);
            }
        }
        if (!sizes_differ) {
            continue;
        }
        double changes[PLACES] = {};
        place_changes(query, stride, changes);
        const PixelSize size = pixel_size_of(changes);
        if (size.bytes == 1) {
            continue;
        }
        const double factor = std::max(
            PLACE_FLOOR, std::pow(PLACE_FACTOR, 1.0 + PLACE_STEEPNESS * (size.clearness - 1.0)));
        for (const size_t j : group) {
            if (bytes_per_pixel(best[j].format) != size.bytes) {
                factors[j] *= factor;
            }
        }
    }
}

// ---- Code length ------------------------------------------------------------------------------
// The format that reads a picture as a picture tells it in the fewest bits: each pixel from its
// neighbours on the left and above at the format's own stride, each field in its own scale.
// Read in another format the same bytes put bits of different weights, or of neighbouring
// pixels, in one field, and the row above at the wrong stride. So each format is coded over the
// same blocks, those that line up at any of the best widths' strides (weighed by the best of
// them), and a format loses by the bits per bit it spends above the fewest. Each format is
// coded at every one of those strides that holds whole pixels of it, and counts its cheapest:
// a small picture's own ranking may put a wrong width of its true format first (three pixels
// of a flat icon stand in for the row above), and that width would charge the format with a
// stride it does not have, while another format's best width, at the same stride as the
// picture's rows, codes it as it is.
// Fewer blocks than for the other sums, since each pixel of a block costs more here.
constexpr uint64_t CODE_BLOCKS = 1024;
// A format's factor is e to the minus this times the bits per bit it spends above the fewest:
// about 0.55 for each hundredth of a bit.
constexpr double CODE_WEIGHT = 60.0;

// The blocks, CODE_BLOCKS at most spread over the region, that line up at any of the strides,
// each weighed by the stride it lines up at best.
static std::vector<WeighedBlock> blocks_lined_up(const WidthQuery &query,
                                                 const std::vector<uint64_t> &strides) {
    std::vector<WeighedBlock> blocks;
    const uint64_t widest = *std::max_element(strides.begin(), strides.end());
    // Room for the half row further of the block weight and the pixel above on the left of
    // the widest pixels.
    const uint64_t reach = (widest + widest / 2) / 8 + 2 + 4;
    if (query.length < reach + BLOCK_BYTES) {
        return blocks;
    }
    const uint64_t span = query.length - reach - BLOCK_BYTES;
    const uint64_t step = std::max<uint64_t>(BLOCK_BYTES, span / CODE_BLOCKS);
    for (uint64_t first = reach; first <= reach + span; first += step) {
        double weight = 0.0;
        for (const uint64_t stride : strides) {
            weight = std::max(weight, block_weight(query.bytes, first, stride));
        }
        if (weight > 0.0) {
            blocks.push_back({first, weight});
        }
    }
    return blocks;
}

// The bits per bit of a format's reading at a stride over the blocks; 1 when none is coded.
static double code_cost(const WidthQuery &query, uint16_t format, uint64_t stride_bits,
                        const std::vector<WeighedBlock> &blocks) {
    const CodeLength length =
        code_length(query.bytes, format, stride_bits, blocks.data(), blocks.size(), BLOCK_BYTES);
    return length.input > 0.0 ? length.bits / length.input : 1.0;
}

// The strides of the formats' best widths, in their order.
static std::vector<uint64_t> strides_of(const std::vector<FormatBest> &best) {
    std::vector<uint64_t> strides;
    strides.reserve(best.size());
    for (const FormatBest &entry : best) {
        strides.push_back(stride_bits_of(entry));
    }
    return strides;
}

static void weigh_code_lengths(const WidthQuery &query, const std::vector<FormatBest> &best,
                               std::vector<double> &factors) {
    if (best.size() < 2) {
        return;
    }
    std::vector<uint64_t> strides = strides_of(best);
    const std::vector<WeighedBlock> blocks = blocks_lined_up(query, strides);
    if (blocks.empty()) {
        return;
    }
    std::vector<uint64_t> distinct = strides;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<double> cost(best.size(), 1.0);
    double least = 1e9;
    for (size_t k = 0; k < best.size(); ++k) {
        for (const uint64_t stride : distinct) {
            if (stride % format_bits(best[k].format) == 0) {
                cost[k] = std::min(cost[k], code_cost(query, best[k].format, stride, blocks));
            }
        }
        least = std::min(least, cost[k]);
    }
    for (size_t k = 0; k < best.size(); ++k) {
        factors[k] *= std::exp(-CODE_WEIGHT * (cost[k] - least));
    }
}

// The blocks above line up at any of the best widths' strides: those that line up at another
// format's stride (a table of short records, another picture, random bytes by chance) are
// coded in every format too, and charge most the formats that cannot be coded at that stride
// (24 bits at a stride of 16 bytes) or that code such bytes worse. So each format is coded
// again at each of those strides that holds whole pixels of it, over the blocks that line up
// at that stride alone, against the fewest bits any format spends there; it loses by its
// smallest excess. A picture's own format and its readings at half, twice or three times the
// width are so compared over the picture's own rows.
static void weigh_code_lengths_by_stride(const WidthQuery &query,
                                         const std::vector<FormatBest> &best,
                                         std::vector<double> &factors) {
    if (best.size() < 2) {
        return;
    }
    std::vector<uint64_t> strides = strides_of(best);
    std::sort(strides.begin(), strides.end());
    strides.erase(std::unique(strides.begin(), strides.end()), strides.end());
    std::vector<double> excess(best.size(), -1.0);
    for (const uint64_t stride : strides) {
        const std::vector<WeighedBlock> blocks = blocks_lined_up(query, {stride});
        if (blocks.empty()) {
            continue;
        }
        std::vector<double> cost(best.size(), -1.0);
        double least = 1e9;
        for (size_t k = 0; k < best.size(); ++k) {
            if (stride % format_bits(best[k].format) == 0) {
                cost[k] = code_cost(query, best[k].format, stride, blocks);
                least = std::min(least, cost[k]);
            }
        }
        for (size_t k = 0; k < best.size(); ++k) {
            if (cost[k] >= 0.0 && (excess[k] < 0.0 || cost[k] - least < excess[k])) {
                excess[k] = cost[k] - least;
            }
        }
    }
    for (size_t k = 0; k < best.size(); ++k) {
        if (excess[k] > 0.0) {
            factors[k] *= std::exp(-CODE_WEIGHT * excess[k]);
        }
    }
}

// ---- Pixels that are whole groups of bits --------------------------------------------------
// Read a bit, two or a nibble at a time, a picture of wider pixels shows its pixel grid: the
// units inside one of its pixels are alike (a font's pixels are all ones or all zeros) more
// often than the units on either side of a pixel's edge. A picture of the narrow units has no
// such grid, its edges fall anywhere. So the narrower of two formats at one stride loses when
// the units inside the wider one's pixels change clearly less often than across their edges.
// The units are those of the four narrow formats (1, 2 and 4 bits, and 4 bits low nibble first),
// their changes counted by place: the place of the pair of units that ends with unit p of a
// byte is p, that of the last of one byte and the first of the next 8 / bits.
constexpr unsigned UNIT_FORMATS = 4;

struct UnitChanges {
    double changed[UNIT_FORMATS][8]; // weighed, by unit format and place - 1
};

static unsigned unit_bits(unsigned unit_format) {
    return unit_format < 3 ? 1U << unit_format : 4U;
}

static unsigned unit_format_of(uint16_t format) {
    if ((format_codes[format] & FMT_NIBBLE_SWAP) != 0) {
        return 3;
    }
    return format_bits(format) == 1 ? 0 : format_bits(format) == 2 ? 1 : 2;
}

static uint32_t unit_at(uint32_t byte, unsigned unit_format, unsigned index) {
    const unsigned bits = unit_bits(unit_format);
    const unsigned shift = unit_format == 3 ? 4U * index : 8U - bits * (index + 1);
    return (byte >> shift) & ((1U << bits) - 1U);
}

static void add_unit_changes(uint32_t before, uint32_t byte, double weight, UnitChanges &changes) {
    for (unsigned unit_format = 0; unit_format < UNIT_FORMATS; ++unit_format) {
        const unsigned units = 8 / unit_bits(unit_format);
        for (unsigned p = 1; p < units; ++p) {
            if (unit_at(byte, unit_format, p - 1) != unit_at(byte, unit_format, p)) {
                changes.changed[unit_format][p - 1] += weight;
            }
        }
        if (unit_at(before, unit_format, units - 1) != unit_at(byte, unit_format, 0)) {
            changes.changed[unit_format][units - 1] += weight;
        }
    }
}

static UnitChanges unit_changes(const WidthQuery &query, uint64_t stride_bits) {
    UnitChanges changes{};
    for (const WeighedBlock &block : blocks_lined_up(query, {stride_bits})) {
        for (uint64_t i = block.first; i < block.first + BLOCK_BYTES; ++i) {
            add_unit_changes(query.bytes[i - 1], query.bytes[i], block.weight, changes);
        }
    }
    return changes;
}

// How far the inner changes must fall short of those at the edges (as a share of the
// latter) before the narrow format loses, how steeply it loses beyond, and the weighed
// changes at the edges below which nothing is told.
constexpr double GROUPING_LEAST = 0.2;
constexpr double GROUPING_WEIGHT = 30.0;
constexpr double GROUPING_CHANGES = 20.0;

// 1 - (changes inside the wider pixels) / (changes at their edges), for units of the narrow
// format; 0 when too few changes tell.
static double grouping(const UnitChanges &changes, uint16_t narrow, unsigned wide_bits) {
    const unsigned bits = format_bits(narrow);
    const unsigned unit_format = unit_format_of(narrow);
    const unsigned units = 8 / bits;
    double inner = 0.0;
    double edge = 0.0;
    double inner_places = 0.0;
    double edge_places = 0.0;
    for (unsigned p = 1; p <= units; ++p) {
        if ((p * bits) % wide_bits == 0) {
            edge += changes.changed[unit_format][p - 1];
            edge_places += 1.0;
        } else {
            inner += changes.changed[unit_format][p - 1];
            inner_places += 1.0;
        }
    }
    if (edge < GROUPING_CHANGES || inner_places == 0.0) {
        return 0.0;
    }
    return 1.0 - (inner / inner_places) / (edge / edge_places);
}

static void weigh_grouping(const WidthQuery &query, const std::vector<FormatBest> &best,
                           std::vector<double> &factors) {
    for (size_t i = 0; i < best.size(); ++i) {
        const unsigned bits = format_bits(best[i].format);
        if (bits >= 8) {
            continue;
        }
        const uint64_t stride = stride_bits_of(best[i]);
        double most = 0.0;
        bool measured = false;
        UnitChanges changes{};
        for (size_t j = 0; j < best.size(); ++j) {
            const unsigned wide = format_bits(best[j].format);
            if (wide <= bits || wide > 8 || stride_bits_of(best[j]) != stride) {
                continue;
            }
            if (!measured) {
                changes = unit_changes(query, stride);
                measured = true;
            }
            most = std::max(most, grouping(changes, best[i].format, wide));
        }
        if (most > GROUPING_LEAST) {
            factors[i] *= std::exp(-GROUPING_WEIGHT * (most - GROUPING_LEAST));
        }
    }
}

// ---- The grid of 3- and 4-byte pixels -----------------------------------------------------
// A colour picture in 24 bits read as 8-bit gray at three times the width lines up at the
// same stride and codes nearly as cheaply (each channel told from the one before it), as does
// a 16-bit picture read in 32 bits at half the width; the bytes' places tell them apart (see
// byte_grid.h). Where the places of three bytes are clear, the formats of other sizes at that
// stride lose; where they are even, 24 bits loses; where the halves of four bytes' places are
// alike, 32 bits loses to the formats of a byte or two.
constexpr double CLEAR_THREE = 1.9;
constexpr double EVEN_THREE = 1.3;
constexpr double GRID_THREE_WEIGHT = 15.0;
constexpr double UNLIKE_FOUR = 0.5;
constexpr double GRID_FOUR_WEIGHT = 30.0;

// The entries other than i at i's stride, of min_bits bits or more.
static std::vector<size_t> others_at_stride(const std::vector<FormatBest> &best, size_t i,
                                            unsigned min_bits) {
    std::vector<size_t> others;
    for (size_t j = 0; j < best.size(); ++j) {
        if (j != i && format_bits(best[j].format) >= min_bits &&
            stride_bits_of(best[j]) == stride_bits_of(best[i])) {
            others.push_back(j);
        }
    }
    return others;
}

static void weigh_byte_grid(const WidthQuery &query, const std::vector<FormatBest> &best,
                            std::vector<double> &factors) {
    for (size_t i = 0; i < best.size(); ++i) {
        const unsigned bytes = bytes_per_pixel(best[i].format);
        if (bytes < 3) {
            continue;
        }
        const std::vector<size_t> others = others_at_stride(best, i, bytes == 3 ? 1 : 8);
        if (others.empty()) {
            continue;
        }
        const PlaceDistances distances =
            place_distances(query.bytes, query.length, stride_bits_of(best[i]) / 8, bytes);
        if (bytes == 4) {
            const double unlike = halves_unlike(distances);
            if (unlike > 0.0 && unlike < UNLIKE_FOUR) {
                factors[i] *= std::exp(-GRID_FOUR_WEIGHT * (UNLIKE_FOUR - unlike));
            }
            continue;
        }
        const double clearness = grid_clearness(distances);
        if (clearness > CLEAR_THREE) {
            for (const size_t j : others) {
                factors[j] *= std::exp(-GRID_THREE_WEIGHT * (clearness - CLEAR_THREE));
            }
        } else if (clearness > 0.0 && clearness < EVEN_THREE) {
            factors[i] *= std::exp(-GRID_THREE_WEIGHT * (EVEN_THREE - clearness));
        }
    }
}

std::vector<double> format_factors(const WidthQuery &query, const std::vector<FormatBest> &best) {
    std::vector<double> factors(best.size(), 1.0);
    weigh_code_lengths(query, best, factors);
    weigh_code_lengths_by_stride(query, best, factors);
    weigh_narrow(query, best, factors);
    weigh_sixteen(query, best, factors);
    weigh_grouping(query, best, factors);
    weigh_places(query, best, factors);
    weigh_byte_grid(query, best, factors);
    return factors;
}
