#include "render/row_kernels.h"

#include <cstring>

// ---- Byte tables of the formats narrower than a byte ---------------------------------------

// Every byte value decoded into its pixels, from bit 7, by the converter itself: a whole byte
// then costs one copy of its row of the table.
struct ByteTables {
    uint32_t one_bit[256][8];
    uint32_t two_bit[256][4];
    uint32_t four_bit[256][2];
    uint32_t four_bit_swapped[256][2];
};

template <size_t PER_BYTE>
static void fill_byte_table(ConvertPixelFn convert, uint32_t (*table)[PER_BYTE]) {
    for (uint32_t value = 0; value < 256; ++value) {
        const uint8_t byte = static_cast<uint8_t>(value);
        uint32_t byte_pos = 0;
        uint8_t bit_pos = 7;
        for (size_t k = 0; k < PER_BYTE; ++k) {
            convert(&byte, &table[value][k], byte_pos, bit_pos);
        }
    }
}

static ByteTables make_byte_tables() {
    ByteTables tables{};
    fill_byte_table<8>(convert_1bit, tables.one_bit);
    fill_byte_table<4>(convert_2bit, tables.two_bit);
    fill_byte_table<2>(convert_4bit, tables.four_bit);
    fill_byte_table<2>(convert_4bit_swapped, tables.four_bit_swapped);
    return tables;
}

static const ByteTables BYTE_TABLES = make_byte_tables();

// ---- The variants --------------------------------------------------------------------------

namespace baseline_rows {
#define ROW_TARGET
#include "render/row_kernels.inc"
#undef ROW_TARGET
} // namespace baseline_rows

namespace avx2_rows {
#define ROW_TARGET __attribute__((target("avx2")))
#include "render/row_kernels.inc"
#undef ROW_TARGET
} // namespace avx2_rows

struct VariantEntry {
    const char *name;
    const RowKernels *kernels;
};

static const VariantEntry VARIANTS[ROW_VARIANT_COUNT] = {
    {"baseline", &baseline_rows::KERNELS},
    {"avx2", &avx2_rows::KERNELS},
};

// ---- The choice ----------------------------------------------------------------------------

const char *row_variant_name(RowVariant variant) {
    return VARIANTS[variant].name;
}

bool row_variant_supported(RowVariant variant) {
    __builtin_cpu_init();
    switch (variant) {
    case ROW_VARIANT_BASELINE:
        return true;
    case ROW_VARIANT_AVX2:
        return __builtin_cpu_supports("avx2");
    case ROW_VARIANT_COUNT:
        break;
    }
    return false;
}

static RowVariant best_row_variant() {
    RowVariant best = ROW_VARIANT_BASELINE;
    for (uint8_t v = 0; v < ROW_VARIANT_COUNT; ++v) {
        if (row_variant_supported(static_cast<RowVariant>(v))) {
            best = static_cast<RowVariant>(v);
        }
    }
    return best;
}

// Written once before the first frame, or by a test between frames; only the main thread
// renders, so no other thread reads it.
static RowVariant chosen_variant = best_row_variant();

RowVariant active_row_variant() {
    return chosen_variant;
}

void force_row_variant(RowVariant variant) {
    chosen_variant = variant;
}

const RowKernels &active_row_kernels() {
    return *VARIANTS[chosen_variant].kernels;
}

DecodeRowFn find_row_decoder(const RowKernels &kernels, FormatCode code) {
    for (const RowDecoderEntry &entry : kernels.decoders) {
        if (entry.code == code) {
            return entry.decode;
        }
    }
    return nullptr;
}
