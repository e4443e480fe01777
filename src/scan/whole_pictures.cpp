#include "scan/whole_pictures.h"

#include <algorithm>
#include <cmath>

#include "render/pixel_formats.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"

namespace {

// How much better a piece may score than the whole that holds it, at most: beyond this the
// piece is most often a picture of its own inside a region that ran on across data.
constexpr double MAX_PIECE_LEAD = 0.1;
// The row lag of a part must beat the lags a few pixels off by this much, as the scan's.
constexpr double MAX_LAG_CONTRAST = 0.9;

// The part of outer from its row first on, rows rows, in its reading.
ScanRegion rows_of(const ScanRegion &outer, uint64_t first, uint64_t rows) {
    const uint64_t row_bits = uint64_t{outer.width} * format_bits(outer.format);
    const uint64_t first_bit = outer.offset * 8 + (7 - outer.bit) + first * row_bits;
    ScanRegion part = outer;
    part.offset = first_bit / 8;
    part.bit = static_cast<uint8_t>(7 - first_bit % 8);
    part.rows = rows;
    part.length = (first_bit + rows * row_bits + 7) / 8 - part.offset;
    return part;
}

// Whether the part's rows match one row on as a picture's do.
bool bears_out(const uint8_t *bytes, size_t length, const ScanRegion &part, double least_score) {
    const UnitStream stream = region_units(bytes, length, part);
    if (stream.count == 0) {
        return false;
    }
    const size_t row_units = uint64_t{part.width} * format_bits(part.format) / stream.unit_bits;
    RefinedRegion measured{0, stream.count, 0, 1, 1, 1};
    measure_region(stream, row_units, measured);
    return measured.score >= least_score && measured.lag_contrast <= MAX_LAG_CONTRAST;
}

// Whether the parts of outer beside inner, those of min_rows rows or more, all bear out, and
// one does at least.
bool rest_bears_out(const uint8_t *bytes, size_t length, const ScanRegion &outer,
                    const ScanRegion &inner, uint32_t min_rows, double least_score) {
    const uint64_t row_bits = uint64_t{outer.width} * format_bits(outer.format);
    const uint64_t outer_bit = outer.offset * 8 + (7 - outer.bit);
    const uint64_t inner_bit = inner.offset * 8 + (7 - inner.bit);
    const uint64_t inner_end_bit = inner_bit + inner.rows * row_bits;
    const uint64_t rows_before = (inner_bit - std::min(inner_bit, outer_bit)) / row_bits;
    const uint64_t after_first = (inner_end_bit - outer_bit + row_bits - 1) / row_bits;
    const uint64_t rows_after = outer.rows > after_first ? outer.rows - after_first : 0;
    bool any = false;
    if (rows_before >= min_rows) {
        if (!bears_out(bytes, length, rows_of(outer, 0, rows_before), least_score)) {
            return false;
        }
        any = true;
    }
    if (rows_after >= min_rows) {
        if (!bears_out(bytes, length, rows_of(outer, after_first, rows_after), least_score)) {
            return false;
        }
        any = true;
    }
    return any;
}

bool holds(const ScanRegion &outer, const ScanRegion &inner, uint32_t min_rows) {
    const uint64_t row_bits = uint64_t{outer.width} * format_bits(outer.format);
    return outer.format == inner.format && outer.width == inner.width &&
           outer.offset <= inner.offset &&
           inner.offset + inner.length <= outer.offset + outer.length &&
           (outer.length - inner.length) * 8 >= min_rows * row_bits;
}

} // namespace

std::vector<ScanRegion> with_wholes_ranked(const uint8_t *bytes, size_t length,
                                           std::vector<ScanRegion> regions, uint32_t min_rows,
                                           double least_score) {
    const std::vector<ScanRegion> found = regions;
    for (const ScanRegion &inner : found) {
        // The best of the wholes that hold it: of two that differ by a row or so at their ends,
        // the one that scores better is the nearer to the picture's.
        size_t best = regions.size();
        for (size_t k = 0; k < regions.size(); ++k) {
            const ScanRegion &outer = found[k];
            if (inner.score > outer.score && inner.score - outer.score <= MAX_PIECE_LEAD &&
                holds(outer, inner, min_rows) &&
                (best == regions.size() || outer.score > found[best].score)) {
                best = k;
            }
        }
        if (best < regions.size() &&
            rest_bears_out(bytes, length, found[best], inner, min_rows, least_score)) {
            regions[best].score = std::max(regions[best].score, std::nextafter(inner.score, 2.0));
        }
    }
    return regions;
}
