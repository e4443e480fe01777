#include "render/row_kernels.h"

#include <cstring>
#include <immintrin.h>

// ---- Tables of the formats narrower than a byte --------------------------------------------

// Everything here is learnt from the converters themselves, which stay the one definition of
// a pixel: each byte value decoded from bit 7 into its pixels (a whole byte then costs one
// copy of its row), and, for the vector loops, where each pixel's field lies in the byte and
// the pixel of each field value.
template <size_t PER_BYTE> struct NarrowTable {
    uint32_t rows[256][PER_BYTE];
    uint32_t palette[16];     // the pixel of each field value (entries past the last are 0)
    uint32_t group_shifts[8]; // pixel j of a group of 8 pixels: its field's shift in the
                              // little-endian word of the group's bytes
};

struct ByteTables {
    NarrowTable<8> one_bit;
    NarrowTable<4> two_bit;
    NarrowTable<2> four_bit;
    NarrowTable<2> four_bit_swapped;
};

template <size_t PER_BYTE> static void fill_rows(ConvertPixelFn convert, NarrowTable<PER_BYTE> &t) {
    for (uint32_t value = 0; value < 256; ++value) {
        const uint8_t byte = static_cast<uint8_t>(value);
        uint32_t byte_pos = 0;
        uint8_t bit_pos = 7;
        for (size_t k = 0; k < PER_BYTE; ++k) {
            convert(&byte, &t.rows[value][k], byte_pos, bit_pos);
        }
    }
}

// The shift of the field that pixel k of a byte reads: the one whose bits change that pixel.
template <size_t PER_BYTE> static uint32_t field_shift(const NarrowTable<PER_BYTE> &t, size_t k) {
    constexpr uint32_t BITS = 8 / PER_BYTE;
    for (uint32_t shift = 0; shift < 8; shift += BITS) {
        if (t.rows[((1u << BITS) - 1) << shift][k] != t.rows[0][k]) {
            return shift;
        }
    }
    return 0;
}

template <size_t PER_BYTE> static NarrowTable<PER_BYTE> make_narrow_table(ConvertPixelFn convert) {
    constexpr uint32_t BITS = 8 / PER_BYTE;
    NarrowTable<PER_BYTE> t{};
    fill_rows(convert, t);
    for (size_t j = 0; j < 8; ++j) {
        t.group_shifts[j] =
            static_cast<uint32_t>(8 * (j / PER_BYTE)) + field_shift(t, j % PER_BYTE);
    }
    const uint32_t first_shift = field_shift(t, 0);
    for (uint32_t value = 0; value < (1u << BITS); ++value) {
        t.palette[value] = t.rows[value << first_shift][0];
    }
    return t;
}

static ByteTables make_byte_tables() {
    return {make_narrow_table<8>(convert_1bit), make_narrow_table<4>(convert_2bit),
            make_narrow_table<2>(convert_4bit), make_narrow_table<2>(convert_4bit_swapped)};
}

static const ByteTables BYTE_TABLES = make_byte_tables();

// The pixels of `count` whole bytes, one row of the table each.
template <size_t PER_BYTE>
static inline void copy_table_rows(const uint8_t *bytes, size_t count,
                                   const uint32_t (*rows)[PER_BYTE], uint32_t *out) {
    for (size_t b = 0; b < count; ++b) {
        std::memcpy(out + b * PER_BYTE, rows[bytes[b]], PER_BYTE * 4);
    }
}

// ---- The variants --------------------------------------------------------------------------

namespace baseline_rows {
#define ROW_TARGET

// Whole bytes of a narrow format: one row of its table per byte.
template <size_t PER_BYTE>
ROW_TARGET void copy_whole_bytes(const uint8_t *bytes, size_t count,
                                 const NarrowTable<PER_BYTE> &table, uint32_t *out) {
    copy_table_rows(bytes, count, table.rows, out);
}

#include "render/row_kernels.inc"
#undef ROW_TARGET
} // namespace baseline_rows

namespace avx2_rows {
#define ROW_TARGET __attribute__((target("avx2")))

// Whole bytes of a narrow format, eight pixels at a time: the bytes of eight pixels read as
// one word and spread over the lanes, each lane shifted to its pixel's field, and the field
// value looked up in the palette (two eight-entry permutes, the value's bit 3 choosing).
template <size_t PER_BYTE>
ROW_TARGET void copy_whole_bytes(const uint8_t *bytes, size_t count,
                                 const NarrowTable<PER_BYTE> &table, uint32_t *out) {
    constexpr size_t GROUP_BYTES = 8 / PER_BYTE;
    constexpr int FIELD_MASK = (1 << (8 / PER_BYTE)) - 1;
    const __m256i shifts =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(table.group_shifts));
    const __m256i low_palette =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(table.palette));
    const __m256i high_palette =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(table.palette + 8));
    const __m256i mask = _mm256_set1_epi32(FIELD_MASK);
    const size_t groups = count / GROUP_BYTES;
    for (size_t g = 0; g < groups; ++g) {
        uint32_t word = 0;
        std::memcpy(&word, bytes + g * GROUP_BYTES, GROUP_BYTES);
        const __m256i values = _mm256_and_si256(
            _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(word)), shifts), mask);
        const __m256 low = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low_palette, values));
        const __m256 high = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high_palette, values));
        const __m256 pixels =
            _mm256_blendv_ps(low, high, _mm256_castsi256_ps(_mm256_slli_epi32(values, 28)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + g * 8), _mm256_castps_si256(pixels));
    }
    const size_t done = groups * GROUP_BYTES;
    copy_table_rows(bytes + done, count - done, table.rows, out + done * PER_BYTE);
}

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
