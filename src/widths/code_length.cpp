#include "widths/code_length.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/pixel_formats.h"

// The coder tells each bit field of a pixel apart: the gray level of the gray formats, each
// colour channel, and the bits that are no channel (the top bit of XRGB 1555, the fourth byte
// of 32-bit pixels), which cost what their changes cost. The colour channels of one pixel
// mostly change together, so the first colour field of a format (green) is coded from its
// neighbours, and each of the others from the field before it (see code_pixel); those two
// share one model, so that a colour format learns no more counts than it has pixels to learn
// from.
struct CodedField {
    uint8_t shift, bits;
    bool colour;
};

struct CodedFields {
    uint8_t count;
    CodedField fields[4];
};

static const CodedFields CODED_FIELDS[FORMAT_COUNT] = {
    {1, {{0, 1, false}}},
    {1, {{0, 2, false}}},
    {1, {{0, 4, false}}},
    {1, {{0, 4, false}}},
    {1, {{0, 8, false}}},
    {4, {{5, 5, true}, {10, 5, true}, {0, 5, true}, {15, 1, false}}},
    {3, {{5, 6, true}, {11, 5, true}, {0, 5, true}}},
    {3, {{8, 8, true}, {0, 8, true}, {16, 8, true}}},
    {4, {{8, 8, true}, {16, 8, true}, {0, 8, true}, {24, 8, false}}},
};

// The pixel word at bit offset `at` (a multiple of the pixel size, counted from bit 7 of the
// first byte) of the region.
static uint32_t pixel_at(const uint8_t *bytes, uint64_t at, uint16_t format) {
    const unsigned bits = format_bits(format);
    const uint8_t *byte = bytes + at / 8;
    if (bits < 8) {
        const auto place = static_cast<unsigned>(at % 8);
        if ((format_codes[format] & FMT_NIBBLE_SWAP) != 0) {
            return (*byte >> (place == 0 ? 0U : 4U)) & 0xFU;
        }
        return (*byte >> (8U - bits - place)) & ((1U << bits) - 1U);
    }
    uint32_t word = 0;
    for (unsigned i = 0; i < bits / 8; ++i) {
        word |= static_cast<uint32_t>(byte[i]) << (8U * i);
    }
    return word;
}

static int field_of(uint32_t pixel, CodedField field) {
    return static_cast<int>((pixel >> field.shift) & ((1U << field.bits) - 1U));
}

static unsigned bit_length(unsigned value) {
    return value == 0 ? 0 : 32U - static_cast<unsigned>(__builtin_clz(value));
}

// The context of a pixel is the three gradients between its neighbours above right, above,
// above left and left, each in one of nine levels: none, or small, medium, large or very large
// either way, the steps scaled to the field's size (3, 7 and 21 for 8 bits).
constexpr unsigned LEVELS = 9;
constexpr unsigned CONTEXTS = LEVELS * LEVELS * LEVELS;

struct GradientSteps {
    int small, medium, large;
};

static GradientSteps steps_of(unsigned bits) {
    const int small = std::max(1, (3 << bits) / 256);
    const int medium = std::max(small + 1, (7 << bits) / 256);
    return {small, medium, std::max(medium + 1, (21 << bits) / 256)};
}

static unsigned gradient_level(int gradient, GradientSteps steps) {
    const int size = std::abs(gradient);
    const unsigned level = size == 0             ? 0
                           : size < steps.small  ? 1
                           : size < steps.medium ? 2
                           : size < steps.large  ? 3
                                                 : 4;
    return gradient < 0 ? 4 + level : level;
}

// The residual, folded into the field's range with its sign in the low bit, is coded as its
// magnitude class (its bit length) by the counts of its context, and the bits below the
// class's top bit as they are. A small picture gives most of the 729 contexts a few pixels at
// most, which would charge the formats with fewer pixels to learn from more: so the counts of
// a context start from the shares of a coarse one (the bit length of the neighbours'
// activity), worth PRIOR_PIXELS pixels.
constexpr unsigned CLASSES = 9;
constexpr unsigned COARSE_CONTEXTS = 10;
constexpr double PRIOR_PIXELS = 3.0;

struct ClassCounts {
    double counts[CLASSES];
    double total;
};

struct FieldModel {
    ClassCounts fine[CONTEXTS];
    ClassCounts coarse[COARSE_CONTEXTS];
};

struct ResidualContext {
    unsigned fine, coarse;
};

// The bits spent on a run of pixels: the product of the shares of their classes, kept in range
// by taking out its binary exponent now and then (one logarithm per block instead of one per
// field), and the bits sent as they are.
struct BitCount {
    double product = 1.0;
    int exponent = 0;
    double plain = 0.0;
};

// Far enough above the smallest double that a pixel's few shares cannot reach it.
constexpr double SMALLEST_PRODUCT = 0x1p-900;

static void add_share(BitCount &count, double share) {
    count.product *= share;
    if (count.product < SMALLEST_PRODUCT) {
        int exponent = 0;
        count.product = std::frexp(count.product, &exponent);
        count.exponent += exponent;
    }
}

static double bits_of(const BitCount &count) {
    return count.plain - (std::log2(count.product) + count.exponent);
}

static void code_residual(FieldModel &model, ResidualContext context, int residual, unsigned bits,
                          double weight, BitCount &count) {
    const int size = 1 << bits;
    int folded = residual & (size - 1);
    if (folded >= size / 2) {
        folded -= size;
    }
    const auto zigzag = static_cast<unsigned>(folded >= 0 ? 2 * folded : -2 * folded - 1);
    const unsigned magnitude = bit_length(zigzag);
    ClassCounts &coarse = model.coarse[context.coarse];
    ClassCounts &fine = model.fine[context.fine];
    // Krichevsky-Trofimov counts of half a pixel for each class at the start of the coarse.
    const double prior = (coarse.counts[magnitude] + 0.5) / (coarse.total + 0.5 * (bits + 1.0));
    const double share =
        (fine.counts[magnitude] + PRIOR_PIXELS * prior) / (fine.total + PRIOR_PIXELS);
    for (ClassCounts *counts : {&coarse, &fine}) {
        counts->counts[magnitude] += weight;
        counts->total += weight;
    }
    add_share(count, share);
    count.plain += magnitude > 1 ? magnitude - 1.0 : 0.0;
}

// What the pixel at `at` costs, its models learning it.
struct PixelCoder {
    const uint8_t *bytes;
    uint16_t format;
    uint64_t stride_bits;
    const CodedFields *fields;
    GradientSteps steps[4];
    FieldModel *models;
};

// A field in the scale of another.
static int rescaled(int value, unsigned from_bits, unsigned to_bits) {
    return to_bits >= from_bits ? value << (to_bits - from_bits) : value >> (from_bits - to_bits);
}

static void code_pixel(const PixelCoder &coder, uint64_t at, double weight, BitCount &count) {
    const unsigned bits = format_bits(coder.format);
    const uint32_t pixel = pixel_at(coder.bytes, at, coder.format);
    const uint32_t left = pixel_at(coder.bytes, at - bits, coder.format);
    const uint64_t above = at - coder.stride_bits;
    const uint32_t up = pixel_at(coder.bytes, above, coder.format);
    const uint32_t up_left = pixel_at(coder.bytes, above - bits, coder.format);
    const uint32_t up_right = pixel_at(coder.bytes, above + bits, coder.format);
    for (uint8_t f = 0; f < coder.fields->count; ++f) {
        const CodedField field = coder.fields->fields[f];
        const int a = field_of(left, field);
        const int u = field_of(up, field);
        const int c = field_of(up_left, field);
        int guess = median_prediction(a, u, c);
        const bool follower = field.colour && f > 0;
        if (follower) {
            // The colour field before this one in the pixel, and in the pixel above, stand in for
            // the left neighbours: where that field changed from the row above, so did this one.
            const CodedField before = coder.fields->fields[f - 1];
            guess = median_prediction(rescaled(field_of(pixel, before), before.bits, field.bits), u,
                                      rescaled(field_of(up, before), before.bits, field.bits));
        }
        const GradientSteps steps = coder.steps[f];
        const unsigned fine =
            LEVELS * LEVELS * gradient_level(field_of(up_right, field) - u, steps) +
            LEVELS * gradient_level(u - c, steps) + gradient_level(c - a, steps);
        const unsigned activity = static_cast<unsigned>(std::abs(a - c) + std::abs(u - c));
        const ResidualContext context{fine, std::min(COARSE_CONTEXTS - 1, bit_length(activity))};
        // The colour fields told from the one before share their counts.
        code_residual(coder.models[follower ? 1U : f], context, field_of(pixel, field) - guess,
                      field.bits, weight, count);
    }
}

CodeLength code_length(const uint8_t *bytes, uint16_t format, uint64_t stride_bits,
                       const WeighedBlock *blocks, size_t count, uint64_t block_bytes) {
    const CodedFields &fields = CODED_FIELDS[format];
    const unsigned bits = format_bits(format);
    // Too large for the stack of a thread; one set per thread, cleared for each reading.
    static thread_local FieldModel models[4];
    std::memset(static_cast<void *>(models), 0, sizeof models);
    PixelCoder coder{bytes, format, stride_bits, &fields, {}, models};
    for (uint8_t f = 0; f < fields.count; ++f) {
        coder.steps[f] = steps_of(fields.fields[f].bits);
    }
    CodeLength length{0.0, 0.0};
    const uint64_t earliest = (stride_bits + 2 * bits - 1) / bits * bits;
    for (size_t b = 0; b < count; ++b) {
        const uint64_t end = (blocks[b].first + block_bytes) * 8;
        const double weight = blocks[b].weight;
        BitCount block;
        for (uint64_t at = std::max(earliest, (blocks[b].first * 8 + bits - 1) / bits * bits);
             at + bits <= end; at += bits) {
            code_pixel(coder, at, weight, block);
            length.input += weight * bits;
        }
        length.bits += weight * bits_of(block);
    }
    return length;
}
