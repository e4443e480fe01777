#include "scan/region_rest.h"

#include <algorithm>
#include <iterator>

#include "render/pixel_formats.h"
#include "scan/bit_runs.h"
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
    const RefinedRegion refined = refine_region(stream, 0, stream.count, row_units);
    const uint64_t rows = (refined.unit_count + row_units - 1) / std::max<size_t>(1, row_units);
    // Rows that ran on across a neighbour's plain edge read worse than the picture's own:
    // the rest must read at least as well as the whole.
    if (refined.unit_count == 0 || rows < min_rows || refined.score < min_score ||
        refined.score < region.score || refined.lag_contrast > MAX_LAG_CONTRAST ||
        refined.across > MAX_ACROSS) {
        return false;
    }
    // Rows that match right from a kept region's edge run on into it: the picture is that
    // region's, or reaches into it, and the rest is a piece of it.
    const size_t touch = TOUCH_PIXELS * stream.units_per_pixel;
    if ((span.begin > region.offset && refined.first_unit < touch) ||
        (span.end < region.offset + region.length &&
         refined.first_unit + refined.unit_count + touch >= stream.count)) {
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
    rest = found;
    return true;
}
