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

// ---- Byte moves of the whole-byte formats that only move bytes -----------------------------

// For 24-bit and 32-bit pixels each byte of the screen pixel is one byte of the source pixel
// or zero. Which one is learnt from the converter, as a byte shuffle of four
// pixels (an SSSE3/AVX2 shuffle control: source byte index, or 0x80 for zero), and checked
// on a run of varied pixels; a converter that does anything else leaves `valid` clear.
struct ByteMoves {
    uint8_t control[16];
    bool valid;
};

struct ByteMoveTables {
    ByteMoves twenty_four_bit;
    ByteMoves thirty_two_bit;
};

static uint32_t converted(ConvertPixelFn convert, const uint8_t *source) {
    uint32_t pixel = 0;
    uint32_t byte_pos = 0;
    uint8_t bit_pos = 7;
    convert(source, &pixel, byte_pos, bit_pos);
    return pixel;
}

static uint32_t moved(const ByteMoves &moves, const uint8_t *source, size_t pixel) {
    uint32_t result = 0;
    for (size_t j = 0; j < 4; ++j) {
        const uint8_t from = moves.control[pixel * 4 + j];
        result |= uint32_t{from & 0x80 ? uint8_t{0} : source[from]} << (8 * j);
    }
    return result;
}

template <size_t BYTES> static ByteMoves learn_byte_moves(ConvertPixelFn convert) {
    ByteMoves moves{};
    uint8_t probe[BYTES] = {};
    for (size_t j = 0; j < 4; ++j) {
        moves.control[j] = 0x80;
        for (size_t i = 0; i < BYTES; ++i) {
            probe[i] = 0xFF;
            if ((converted(convert, probe) >> (8 * j) & 0xFF) == 0xFF) {
                moves.control[j] = static_cast<uint8_t>(i);
            }
            probe[i] = 0;
        }
    }
    for (size_t k = 4; k < 16; ++k) {
        const uint8_t first = moves.control[k % 4];
        moves.control[k] = first & 0x80 ? first : static_cast<uint8_t>(first + k / 4 * BYTES);
    }
    uint8_t varied[4 * BYTES];
    moves.valid = true;
    for (uint32_t seed = 1; seed < 200 && moves.valid; ++seed) {
        for (size_t i = 0; i < sizeof varied; ++i) {
            varied[i] = static_cast<uint8_t>(seed * 37 + i * 101 + (seed >> 3) * i);
        }
        for (size_t pixel = 0; pixel < 4; ++pixel) {
            moves.valid = moves.valid &&
                          converted(convert, varied + pixel * BYTES) == moved(moves, varied, pixel);
        }
    }
    return moves;
}

static const ByteMoveTables BYTE_MOVES = {learn_byte_moves<3>(convert_24bit),
                                          learn_byte_moves<4>(convert_32bit)};

// The pixels of `count` whole bytes, one row of the table each. The 4-bit rows are only
// 8 bytes: four bytes' rows are loaded before any is stored, two to a 16-byte store, since a
// store followed at once by the next row's load ran at half the speed or less, depending on
// where the loop happened to lie in the binary.
template <size_t PER_BYTE>
static inline void copy_table_rows(const uint8_t *bytes, size_t count,
                                   const uint32_t (*rows)[PER_BYTE], uint32_t *out) {
    size_t b = 0;
    if constexpr (PER_BYTE == 2) {
        for (; b + 4 <= count; b += 4) {
            const __m128i first = _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(rows[bytes[b]])),
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(rows[bytes[b + 1]])));
            const __m128i second = _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(rows[bytes[b + 2]])),
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(rows[bytes[b + 3]])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + b * 2), first);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + b * 2 + 4), second);
        }
    }
    for (; b < count; ++b) {
        std::memcpy(out + b * PER_BYTE, rows[bytes[b]], PER_BYTE * 4);
    }
}

// ---- The variants --------------------------------------------------------------------------

// Four pixels to the frame at zoom 1, past the caches (a 16-byte aligned `out`), or to a
// scratch line that is read again at once.
template <bool INTO_FRAME> static inline void store_pixels(uint32_t *out, __m128i pixels) {
    if constexpr (INTO_FRAME) {
        _mm_stream_si128(reinterpret_cast<__m128i *>(out), pixels);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), pixels);
    }
}

namespace baseline_rows {
#define ROW_TARGET

// Whole bytes of a narrow format: one row of its table per byte.
template <size_t PER_BYTE>
ROW_TARGET void copy_whole_bytes(const uint8_t *bytes, size_t count,
                                 const NarrowTable<PER_BYTE> &table, uint32_t *out) {
    copy_table_rows(bytes, count, table.rows, out);
}

// Whether the learnt moves of four pixels are the three source bytes reversed with a zero
// on top, the one rearrangement that the baseline does with SSE2's shifts and masks.
static bool reverses_three_bytes(const ByteMoves &moves) {
    static const uint8_t REVERSED[16] = {2, 1, 0, 0x80, 5,  4,  3, 0x80,
                                         8, 7, 6, 0x80, 11, 10, 9, 0x80};
    return moves.valid && std::memcmp(moves.control, REVERSED, sizeof REVERSED) == 0;
}

// SSE2 has no byte shuffle, so the converter's own loop does the pixels, except for the
// learnt reversal of three bytes: there four pixels per step are spread to their lanes from
// one 16-byte load and their outer bytes exchanged.
template <ConvertPixelFn CONVERT, size_t BYTES, bool INTO_FRAME>
ROW_TARGET void decode_moved_bytes(const uint8_t *image, SourceCursor start, size_t count,
                                   uint32_t *out, const ByteMoves &moves) {
    const uint8_t *row = image + start.byte_pos;
    size_t k = 0;
    auto convert_one = [&](size_t at) {
        uint32_t unused_byte = 0;
        uint8_t unused_bit = 0;
        CONVERT(row + at * BYTES, out + at, unused_byte, unused_bit);
    };
    if (BYTES == 3 && reverses_three_bytes(moves)) {
        for (; INTO_FRAME && k < count && reinterpret_cast<uintptr_t>(out + k) % 16 != 0; ++k) {
            convert_one(k);
        }
        const __m128i low = _mm_set1_epi32(0x0000FF);
        const __m128i middle = _mm_set1_epi32(0x00FF00);
        const __m128i high = _mm_set1_epi32(0xFF0000);
        for (; k * 3 + 16 <= count * 3; k += 4) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + k * 3));
            const __m128i pixels = _mm_unpacklo_epi64(
                _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3)),
                _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9)));
            const __m128i swapped =
                _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(pixels, 16), high),
                                          _mm_and_si128(pixels, middle)),
                             _mm_and_si128(_mm_srli_epi32(pixels, 16), low));
            store_pixels<INTO_FRAME>(out + k, swapped);
        }
    }
    for (; k < count; ++k) {
        convert_one(k);
    }
}

ROW_TARGET void end_frame() {
    _mm_sfence();
}

#include "render/row_kernels.inc"
#undef ROW_TARGET
} // namespace baseline_rows

namespace ssse3_rows {
#define ROW_TARGET __attribute__((target("ssse3")))

template <size_t PER_BYTE>
ROW_TARGET void copy_whole_bytes(const uint8_t *bytes, size_t count,
                                 const NarrowTable<PER_BYTE> &table, uint32_t *out) {
    copy_table_rows(bytes, count, table.rows, out);
}

// Four pixels per step: their source bytes rearranged by the learnt shuffle. Into the frame
// they are stored past the caches, and the converter does the pixels up to the first 16-byte
// boundary of the line; it always does the last ones, whose 16-byte load would reach past
// the row.
template <ConvertPixelFn CONVERT, size_t BYTES, bool INTO_FRAME>
ROW_TARGET void decode_moved_bytes(const uint8_t *image, SourceCursor start, size_t count,
                                   uint32_t *out, const ByteMoves &moves) {
    const uint8_t *row = image + start.byte_pos;
    size_t k = 0;
    auto convert_one = [&](size_t at) {
        uint32_t unused_byte = 0;
        uint8_t unused_bit = 0;
        CONVERT(row + at * BYTES, out + at, unused_byte, unused_bit);
    };
    if (moves.valid) {
        const __m128i control = _mm_loadu_si128(reinterpret_cast<const __m128i *>(moves.control));
        for (; INTO_FRAME && k < count && reinterpret_cast<uintptr_t>(out + k) % 16 != 0; ++k) {
            convert_one(k);
        }
        for (; k * BYTES + 16 <= count * BYTES; k += 4) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + k * BYTES));
            store_pixels<INTO_FRAME>(out + k, _mm_shuffle_epi8(bytes, control));
        }
    }
    for (; k < count; ++k) {
        convert_one(k);
    }
}

ROW_TARGET void end_frame() {
    _mm_sfence();
}

#include "render/row_kernels.inc"
#undef ROW_TARGET
} // namespace ssse3_rows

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

// Eight pixels per step: the source bytes of four pixels in each half, rearranged by the
// learnt shuffle. Into the frame they are stored past the caches, since a frame at zoom 1 is
// not read again before the next one, and the converter does the pixels up to the first
// 32-byte boundary of the line; it always does the last ones, whose 16-byte loads would
// reach past the row.
template <ConvertPixelFn CONVERT, size_t BYTES, bool INTO_FRAME>
ROW_TARGET void decode_moved_bytes(const uint8_t *image, SourceCursor start, size_t count,
                                   uint32_t *out, const ByteMoves &moves) {
    const uint8_t *row = image + start.byte_pos;
    size_t k = 0;
    auto convert_one = [&](size_t at) {
        uint32_t unused_byte = 0;
        uint8_t unused_bit = 0;
        CONVERT(row + at * BYTES, out + at, unused_byte, unused_bit);
    };
    if (moves.valid) {
        const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i *>(moves.control));
        const __m256i control = _mm256_set_m128i(half, half);
        for (; INTO_FRAME && k < count && reinterpret_cast<uintptr_t>(out + k) % 32 != 0; ++k) {
            convert_one(k);
        }
        // The load of the second half starts 4 * BYTES bytes on and reads 16.
        for (; (k + 4) * BYTES + 16 <= count * BYTES; k += 8) {
            const uint8_t *from = row + k * BYTES;
            const __m256i bytes = _mm256_set_m128i(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 4 * BYTES)),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
            const __m256i pixels = _mm256_shuffle_epi8(bytes, control);
            if constexpr (INTO_FRAME) {
                _mm256_stream_si256(reinterpret_cast<__m256i *>(out + k), pixels);
            } else {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k), pixels);
            }
        }
    }
    for (; k < count; ++k) {
        convert_one(k);
    }
}

ROW_TARGET void end_frame() {
    _mm_sfence();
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
    {"ssse3", &ssse3_rows::KERNELS},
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
    case ROW_VARIANT_SSSE3:
        return __builtin_cpu_supports("ssse3");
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

const RowDecoderEntry *find_row_decoders(const RowKernels &kernels, FormatCode code) {
    for (const RowDecoderEntry &entry : kernels.decoders) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}
