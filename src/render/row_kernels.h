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

// decode writes to a scratch line that is read again at once; decode_into_frame writes
// the back buffer's own lines at zoom 1, where a variant may store past the caches.
struct RowDecoderEntry {
    FormatCode code;
    DecodeRowFn decode;
    DecodeRowFn decode_into_frame;
};

struct RowKernels {
    RowDecoderEntry decoders[FORMAT_COUNT];
    WidenPixelsFn widen;
    void (*end_frame)(); // makes every store of the frame visible, called once it is drawn
};

// In order of preference, the last that the processor supports being the best.
enum RowVariant : uint8_t {
    ROW_VARIANT_BASELINE, // any x86-64: SSE2
    ROW_VARIANT_SSSE3,    // byte shuffles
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
// The row decoders of a format code in `kernels`, or nullptr when there are none.
const RowDecoderEntry *find_row_decoders(const RowKernels &kernels, FormatCode code);
