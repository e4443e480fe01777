#include "scan/region_rest.h"

#include <algorithm>
#include <iterator>

#include "render/pixel_formats.h"
#include "scan/bit_runs.h"
#include "scan/own_width.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"
#include "scan/small_pictures.h"

namespace {

// As for the readings of a stretch: rows that match one row on barely better than a few
// pixels or bytes off, or pixels less like their left neighbours than two drawn apart, are
// no picture's.
constexpr double MAX_LAG_CONTRAST = 0.9;
constexpr double MAX_ACROSS = 1.0;
// Pixels from an end of the bytes left to a region within which the rest found again touches
// it: the refinement ends a region up to a few pixels short of the bytes it looks at.
constexpr size_t TOUCH_PIXELS = 8;

// Rows at an end of the rest next to a kept region that it may still take in from the data
// between the two: a table of slowly rising numbers lines up in rows well enough to join the
// picture's, while its neighbouring units, fields of unlike weight, differ more than units
// drawn apart.
constexpr size_t MAX_FOREIGN_ROWS = 4;
// Rows whose lag beats those a few pixels or bytes off by this much are plainly a picture's own,
// not rows that ran on past one (those match barely better than a few pixels off).
constexpr double MAX_OWN_LAG_CONTRAST = 0.65;

// How much a row's units differ from their left neighbours over units of the row drawn apart.
double row_across(const UnitStream &stream, size_t first_unit, size_t row_units) {
    const size_t step = stream.units_per_pixel;
    const double unrelated = unrelated_distance(stream, first_unit, first_unit + row_units);
    if (unrelated <= 0 || row_units <= step) {
        return 0;
    }
    uint64_t total = 0;
    for (size_t i = first_unit + step; i < first_unit + row_units; ++i) {
        total += unit_distance(stream, i, i - step);
    }
    return static_cast<double>(total) / static_cast<double>(row_units - step) / unrelated;
}

// The rest's score on the whole region's scale: its rows' mean difference from the rows below
// them over that of units of the whole drawn apart. A neighbour's bytes unlike the picture's
// widen the whole's scale, so that the whole may score above the picture's own rows read alone.
double score_on_whole_scale(const uint8_t *bytes, uint64_t length, const ScanRegion &region,
                            const UnitStream &stream, const RefinedRegion &rest) {
    const UnitStream whole = region_units(bytes, length, region);
    const double whole_unrelated = unrelated_distance(whole, 0, whole.count);
    const double rest_unrelated =
        unrelated_distance(stream, rest.first_unit, rest.first_unit + rest.unit_count);
    if (whole_unrelated <= 0) {
        return rest.score;
    }
    return 1.0 - (1.0 - rest.score) * rest_unrelated / whole_unrelated;
}

// Whether the rest reads at least as well as the whole did: on its own, or, when its rows are
// plainly a picture's own, on the whole's scale. Rows that ran on across a neighbour's plain
// edge read worse than the picture's own on either.
bool reads_as_well_as_whole(const uint8_t *bytes, uint64_t length, const ScanRegion &region,
                            const UnitStream &stream, const RefinedRegion &rest) {
    return rest.score >= region.score ||
           (rest.lag_contrast <= MAX_OWN_LAG_CONTRAST &&
            score_on_whole_scale(bytes, length, region, stream, rest) >= region.score);
}

// The rest without the rows, up to MAX_FOREIGN_ROWS at either end next to a kept region
// (at_begin, at_end), whose units differ from their neighbours more than a picture's do.
RefinedRegion without_foreign_rows(const UnitStream &stream, size_t row_units, bool at_begin,
                                   bool at_end, const RefinedRegion &refined) {
    RefinedRegion trimmed = refined;
    for (size_t rows = 0;
         at_begin && rows < MAX_FOREIGN_ROWS && trimmed.unit_count > 2 * row_units &&
         row_across(stream, trimmed.first_unit, row_units) > MAX_ACROSS;
         ++rows) {
        trimmed.first_unit += row_units;
        trimmed.unit_count -= row_units;
    }
    for (size_t rows = 0; at_end && rows < MAX_FOREIGN_ROWS && trimmed.unit_count > 2 * row_units &&
                          row_across(stream, trimmed.first_unit + trimmed.unit_count - row_units,
                                     row_units) > MAX_ACROSS;
         ++rows) {
        trimmed.unit_count -= row_units;
    }
    if (trimmed.unit_count != refined.unit_count) {
        measure_region(stream, row_units, trimmed);
    }
    return trimmed;
}

// Whether the rows of region code in fewer bits at its width than a pixel narrower or wider: what
// lets a rest whose rows match one row on barely better than a pixel off stand, as a gray
// screenshot's in 24 bits do (its plain areas match three bytes on as well as a row on) when a
// neighbour has taken a few of its rows.
bool codes_better_than_beside(const uint8_t *bytes, const ScanRegion &region) {
    return codes_better(bytes, region, region.width - 1) &&
           codes_better(bytes, region, region.width + 1);
}

} // namespace

ByteSpan largest_uncovered(const std::map<uint64_t, ScanRegion> &kept, const ScanRegion &region) {
    const uint64_t end = region.offset + region.length;
    ByteSpan best{region.offset, region.offset};
    uint64_t from = region.offset;
    auto at = kept.lower_bound(region.offset);
    if (at != kept.begin()) {
        at = std::prev(at);
    }
    for (; at != kept.end() && at->first < end; ++at) {
        const uint64_t other_end = at->second.offset + at->second.length;
        if (other_end <= from) {
            continue;
        }
        if (at->first > from && at->first - from > best.end - best.begin) {
            best = {from, at->first};
        }
        from = std::max(from, other_end);
    }
    if (end > from && end - from > best.end - best.begin) {
        best = {from, end};
    }
    return best;
}

bool rest_of_region(const std::map<uint64_t, ScanRegion> &kept, const uint8_t *bytes,
                    uint64_t length, uint32_t min_rows, double min_score, const ScanRegion &region,
                    ScanRegion &rest) {
    const ByteSpan span = largest_uncovered(kept, region);
    const unsigned bits = format_bits(region.format);
    const uint64_t row_bits = uint64_t{region.width} * bits;
    // Pixels of whole bytes keep the region's phase; narrower ones start at a byte's bit 7.
    const uint64_t pixel_bytes = std::max(1U, bits / 8);
    const uint64_t begin =
        span.begin + (pixel_bytes - (span.begin - region.offset) % pixel_bytes) % pixel_bytes;
    const uint64_t end = std::min(span.end, length);
    if (row_bits == 0 || end <= begin || (end - begin) * 8 < min_rows * row_bits) {
        return false;
    }
    const UnitStream stream = unit_stream(bytes + begin, end - begin, region.format);
    const size_t row_units = row_bits / stream.unit_bits;
    const bool after_kept = span.begin > region.offset;
    const bool before_kept = span.end < region.offset + region.length;
    const RefinedRegion found_again = refine_region(stream, 0, stream.count, row_units);
    const RefinedRegion refined =
        without_foreign_rows(stream, row_units, after_kept, before_kept, found_again);
    const uint64_t rows = (refined.unit_count + row_units - 1) / std::max<size_t>(1, row_units);
    const bool weak_rows = refined.lag_contrast > MAX_LAG_CONTRAST;
    if (refined.unit_count == 0 || rows < min_rows || refined.score < min_score ||
        (weak_rows && region.width < 2) || refined.across > MAX_ACROSS ||
        !reads_as_well_as_whole(bytes, length, region, stream, refined)) {
        return false;
    }
    // Rows that match right from a kept region's edge run on into it: the picture is that
    // region's, or reaches into it, and the rest is a piece of it. Judged on the rows found
    // before any foreign ones were dropped, which would hide that.
    const size_t touch = TOUCH_PIXELS * stream.units_per_pixel;
    if ((after_kept && found_again.first_unit < touch) ||
        (before_kept && found_again.first_unit + found_again.unit_count + touch >= stream.count)) {
        return false;
    }
    // From the first whole pixel: the units of true colour are its channel bytes.
    const size_t first_unit = refined.first_unit - refined.first_unit % stream.units_per_pixel;
    const uint64_t first_bit = uint64_t{first_unit} * stream.unit_bits;
    ScanRegion found = region;
    found.offset = begin + first_bit / 8;
    found.bit = static_cast<uint8_t>(7 - first_bit % 8);
    found.rows = rows;
    found.length = std::min((first_bit % 8 + rows * row_bits + 7) / 8, end - found.offset);
    found.score = refined.score;
    if (found.score < least_score(found, min_score) ||
        (found.format == 0 && !may_be_one_bit_picture(bytes + found.offset, found.length))) {
        return false;
    }
    if (weak_rows && !codes_better_than_beside(bytes, found)) {
        return false;
    }
    rest = found;
    return true;
}
