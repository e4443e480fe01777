// The renderer's row loops, in one variant per instruction set. The renderer takes the
// variant that the processor supports best, chosen once per process; tests may force each
// supported variant in turn, so that every one is checked against the plain converters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/converters.h"
#include "render/pixel_formats.h"

// Decodes `count` pixels of a row from `start` into `out`, one screen pixel each.
using DecodeRowFn = void (*)(const uint8_t *image, SourceCursor start, size_t count, uint32_t *out);
// Writes each of `count` pixels of `in` `zoom` times side by side into `out`.
using WidenPixelsFn = void (*)(const uint32_t *in, size_t count, uint32_t zoom, uint32_t *out);

struct RowDecoderEntry {
    FormatCode code;
    DecodeRowFn decode;
};

struct RowKernels {
    RowDecoderEntry decoders[FORMAT_COUNT];
    WidenPixelsFn widen;
};

enum RowVariant : uint8_t {
    ROW_VARIANT_BASELINE, // any x86-64: SSE2
    ROW_VARIANT_AVX2,
    ROW_VARIANT_COUNT,
};

const char *row_variant_name(RowVariant variant);
bool row_variant_supported(RowVariant variant);
// The best variant the processor supports, unless a test has forced another.
RowVariant active_row_variant();
// For tests: use `variant` from now on. It must be supported.
void force_row_variant(RowVariant variant);

const RowKernels &active_row_kernels();
// The row decoder of a format code in `kernels`, or nullptr when there is none.
DecodeRowFn find_row_decoder(const RowKernels &kernels, FormatCode code);
