#include "scan/overlaps.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <tuple>

#include "render/pixel_formats.h"
#include "scan/coding_cost.h"

namespace {

// Rows a region may lose at its ends to better regions it overlaps: the refinement ends a
// picture within a row or so of its edge, and more than that is a region of another reading
// across the neighbour, not the picture's own rows beside it.
constexpr uint64_t MAX_CUT_ROWS = 2;

// How much less than a region it holds a region of the same format may score and still claim
// its bytes first.
constexpr double MAX_CONTAINER_SHORTFALL = 0.03;

// Whether outer holds inner, of the same format and width, and a few more rows (fewer than
// holds asks for).
bool holds_a_few_more_rows(const ScanRegion &outer, const ScanRegion &inner, uint32_t min_rows) {
    const uint64_t row_bits = uint64_t{outer.width} * format_bits(outer.format);
    return outer.format == inner.format && outer.width == inner.width &&
           outer.offset <= inner.offset && inner.length < outer.length &&
           inner.offset + inner.length <= outer.offset + outer.length &&
           (outer.length - inner.length) * 8 < min_rows * row_bits;
}

// How much more a reading in larger pixels of the same rows may score and still give way to one
// in pixels smaller than a byte.
constexpr double SAME_ROWS_TIE = 0.03;

// Whether small and large are the same rows read in pixels of two sizes, the first in pixels
// smaller than a byte: a row of large is a whole number of rows of small (the rows of a 2-bit
// picture 256 pixels wide are 64 bytes, four of them an 8-bit row of 256, which matches the
// one below it as well), and nearly all their bytes are shared.
bool same_rows_in_smaller_pixels(const ScanRegion &small, const ScanRegion &large) {
    const unsigned small_bits = format_bits(small.format);
    const uint64_t small_row_bits = uint64_t{small.width} * small_bits;
    if (small_bits >= 8 || small_bits >= format_bits(large.format) || small_row_bits == 0 ||
        uint64_t{large.width} * format_bits(large.format) % small_row_bits != 0) {
        return false;
    }
    const uint64_t low = std::max(small.offset, large.offset);
    const uint64_t high = std::min(small.offset + small.length, large.offset + large.length);
    const uint64_t shared = high > low ? high - low : 0;
    return shared * 10 >= std::max(small.length, large.length) * 9;
}

// Ranks the region small just above large when they are the same rows in smaller pixels and
// large scores hardly more.
void prefer_smaller_pixels(const std::vector<ScanRegion> &regions, size_t small, size_t large,
                           std::vector<double> &ranks) {
    if (regions[large].score >= regions[small].score &&
        regions[large].score - regions[small].score <= SAME_ROWS_TIE &&
        same_rows_in_smaller_pixels(regions[small], regions[large])) {
        ranks[small] = std::max(ranks[small], std::nextafter(ranks[large], 2.0));
    }
}

// Whether outer holds inner, of the same format (at its width or another: a tile or a part of a
// picture at a width of its own), and min_rows more rows: fewer are where the refinement
// places a picture's edge, which the score judges better.
bool holds(const ScanRegion &outer, const ScanRegion &inner, uint32_t min_rows) {
    const uint64_t row_bits = uint64_t{outer.width} * format_bits(outer.format);
    return outer.format == inner.format && outer.offset <= inner.offset &&
           inner.offset + inner.length <= outer.offset + outer.length &&
           (outer.length - inner.length) * 8 >= min_rows * row_bits;
}

// Whether outer holds inner, of the same reading, up to a row past its end (where the
// refinement may end either of them).
bool nearly_holds(const ScanRegion &outer, const ScanRegion &inner) {
    const uint64_t row_bytes = (uint64_t{outer.width} * format_bits(outer.format) + 7) / 8;
    return outer.format == inner.format && outer.width == inner.width &&
           outer.offset <= inner.offset && inner.length < outer.length &&
           inner.offset + inner.length <= outer.offset + outer.length + row_bytes;
}

// Whether a region of another format than outer lies mostly in its bytes beside inner: those
// rows are then more likely a picture of their own than the rest of inner's.
bool holds_other_reading(const std::vector<ScanRegion> &regions, const ScanRegion &outer,
                         const ScanRegion &inner) {
    const uint64_t inner_end = inner.offset + inner.length;
    const uint64_t outer_end = outer.offset + outer.length;
    return std::any_of(regions.begin(), regions.end(), [&](const ScanRegion &other) {
        if (other.format == outer.format) {
            return false;
        }
        const uint64_t begin = other.offset;
        const uint64_t end = other.offset + other.length;
        const auto shared = [&](uint64_t from, uint64_t to) {
            const uint64_t low = std::max(begin, from);
            const uint64_t high = std::min(end, to);
            return high > low ? high - low : 0;
        };
        const uint64_t beside = shared(outer.offset, inner.offset) + shared(inner_end, outer_end);
        return beside * 2 > other.length;
    });
}

// The rank of each region: its score, or that of a better region of the same format it holds
// when it scores nearly as well; or just below that of a region of the same format and width
// it holds when it scores a little better but its other rows read as another picture (the
// piece and that picture are then two pictures, the whole none).
std::vector<double> claim_ranks(const std::vector<ScanRegion> &regions, uint32_t min_rows) {
    std::vector<size_t> order(regions.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // By format, then offset, the longer first: the regions one holds follow it.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const ScanRegion &x = regions[a];
        const ScanRegion &y = regions[b];
        return std::tie(x.format, x.offset, y.length) < std::tie(y.format, y.offset, x.length);
    });
    std::vector<double> ranks(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
        ranks[i] = regions[i].score;
    }
    for (size_t at = 0; at < order.size(); ++at) {
        const ScanRegion &outer = regions[order[at]];
        for (size_t next = at + 1; next < order.size(); ++next) {
            const ScanRegion &inner = regions[order[next]];
            if (inner.format != outer.format || inner.offset >= outer.offset + outer.length) {
                break;
            }
            if (inner.score > ranks[order[at]] &&
                inner.score - outer.score <= MAX_CONTAINER_SHORTFALL &&
                holds(outer, inner, min_rows) && !holds_other_reading(regions, outer, inner)) {
                ranks[order[at]] = inner.score;
            } else if (inner.score == outer.score &&
                       holds_a_few_more_rows(outer, inner, min_rows)) {
                // At an equal score the score cannot tell the two apart, and rows of other data
                // beside a picture would have lowered it: the longer claims first.
                ranks[order[at]] = std::max(ranks[order[at]], std::nextafter(inner.score, 2.0));
            } else if (outer.score >= inner.score &&
                       outer.score - inner.score <= MAX_CONTAINER_SHORTFALL &&
                       nearly_holds(outer, inner) && holds_other_reading(regions, outer, inner)) {
                ranks[order[at]] = std::min(ranks[order[at]], std::nextafter(inner.score, 0.0));
            }
        }
    }
    // A tie between the same rows read in two sizes of pixel goes to the smaller pixels, as
    // among the readings of one stretch: a picture's pixels read as larger ones code about as
    // well, and the readings of two stretches over one picture may differ so.
    std::vector<size_t> by_offset(regions.size());
    std::iota(by_offset.begin(), by_offset.end(), size_t{0});
    std::stable_sort(by_offset.begin(), by_offset.end(),
                     [&](size_t a, size_t b) { return regions[a].offset < regions[b].offset; });
    for (size_t at = 0; at < by_offset.size(); ++at) {
        const ScanRegion &first = regions[by_offset[at]];
        for (size_t next = at + 1; next < by_offset.size(); ++next) {
            const ScanRegion &second = regions[by_offset[next]];
            if (second.offset >= first.offset + first.length) {
                break;
            }
            prefer_smaller_pixels(regions, by_offset[at], by_offset[next], ranks);
            prefer_smaller_pixels(regions, by_offset[next], by_offset[at], ranks);
        }
    }
    return ranks;
}

// Pixels looked at for the coding cost of each window of the bytes two readings share.
constexpr uint64_t SPLIT_COST_SAMPLES = 1024;

uint64_t row_bits_of(const ScanRegion &region) {
    return uint64_t{region.width} * format_bits(region.format);
}

// at moved back onto the start of a pixel of region, so that its reading of the bytes from
// there lines its channels up as the region does.
uint64_t on_pixel_grid(const ScanRegion &region, uint64_t at) {
    const uint64_t pixel_bytes = std::max<uint64_t>(1, format_bits(region.format) / 8);
    return at <= region.offset ? at
                               : region.offset + (at - region.offset) / pixel_bytes * pixel_bytes;
}

// The cost in region's reading of the bytes [at, end), each predicted from the row before it.
double cost_from(const uint8_t *bytes, const ScanRegion &region, uint64_t at, uint64_t end) {
    const uint64_t context =
        (row_bits_of(region) + 7) / 8 + 2 * (format_bits(region.format) + 7) / 8;
    const uint64_t begin = on_pixel_grid(region, at > context ? at - context : 0);
    return coding_cost(bytes + begin, end - begin, region.format, region.width, SPLIT_COST_SAMPLES);
}

// The number of rows of second, from its start, after which the bytes second shares with
// first (which begins before it) are better coded by second's reading than by first's: the
// bytes from each row of second on, a row of the wider reading long, are costed in both, and
// the split is where the bits saved by first's reading before it and second's after are most,
// moved on by half the bytes costed each time (which straddle the edge until then).
uint64_t split_rows(const uint8_t *bytes, uint64_t length, const ScanRegion &first,
                    const ScanRegion &second) {
    const uint64_t step = row_bits_of(second) / 8;
    const uint64_t first_end = first.offset + first.length;
    const uint64_t span = std::max((row_bits_of(first) + 7) / 8, step) + 16;
    double saved = 0.0;
    double best_saved = 0.0;
    uint64_t best_rows = 0;
    for (uint64_t rows = 0; second.offset + rows * step < first_end && rows < second.rows; ++rows) {
        const uint64_t at = second.offset + rows * step;
        const uint64_t end = std::min(length, at + span);
        saved += cost_from(bytes, second, at, end) - cost_from(bytes, first, at, end);
        // The later of equal splits: a plain band between them is most often the end of the
        // first (a screenshot's plain lower edge).
        if (saved >= best_saved) {
            best_saved = saved;
            best_rows = rows + 1;
        }
    }
    return best_rows == 0 ? 0 : best_rows + span / 2 / step;
}

// The bytes of [begin, end) that no region of kept reaches into from either side.
struct Span {
    uint64_t begin, end;
};

Span uncovered_middle(const std::map<uint64_t, ScanRegion> &kept, uint64_t begin, uint64_t end) {
    Span span{begin, end};
    auto next = kept.lower_bound(begin);
    if (next != kept.begin()) {
        const ScanRegion &before = std::prev(next)->second;
        span.begin = std::max(span.begin, before.offset + before.length);
    }
    if (next != kept.end() && next->first < span.end) {
        span.end = next->first;
    }
    return span;
}

} // namespace

std::vector<ScanRegion> in_claim_order(std::vector<ScanRegion> regions, uint32_t min_rows) {
    const std::vector<double> ranks = claim_ranks(regions, min_rows);
    std::vector<size_t> order(regions.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // At one rank, a region that holds the better one goes before it.
        const bool a_holds = ranks[a] > regions[a].score;
        const bool b_holds = ranks[b] > regions[b].score;
        return std::tuple(ranks[a], a_holds, regions[a].score) >
               std::tuple(ranks[b], b_holds, regions[b].score);
    });
    std::vector<ScanRegion> ordered;
    ordered.reserve(regions.size());
    for (const size_t index : order) {
        ordered.push_back(regions[index]);
    }
    return ordered;
}

bool clear_of(const std::map<uint64_t, ScanRegion> &kept, const ScanRegion &region) {
    const Span span = uncovered_middle(kept, region.offset, region.offset + region.length);
    return span.begin == region.offset && span.end == region.offset + region.length;
}

bool cut_clear_of(const std::map<uint64_t, ScanRegion> &kept, uint32_t min_rows,
                  ScanRegion &region) {
    const Span span = uncovered_middle(kept, region.offset, region.offset + region.length);
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const uint64_t first_bit = 7U - region.bit;
    if (span.end <= span.begin || row_bits == 0) {
        return false;
    }
    // Whole rows off either end; off the start only where rows are whole bytes, so that the
    // first pixel keeps its bit.
    uint64_t rows_before = 0;
    if (span.begin > region.offset) {
        if (row_bits % 8 != 0) {
            return false;
        }
        rows_before = ((span.begin - region.offset) * 8 + row_bits - 1) / row_bits;
    }
    const uint64_t bits_to_end = (span.end - region.offset) * 8;
    const uint64_t rows_to_end =
        bits_to_end > first_bit ? std::min(region.rows, (bits_to_end - first_bit) / row_bits) : 0;
    if (rows_to_end < rows_before + min_rows ||
        rows_before + (region.rows - rows_to_end) > MAX_CUT_ROWS) {
        return false;
    }
    ScanRegion cut = region;
    cut.offset += rows_before * row_bits / 8;
    cut.rows = rows_to_end - rows_before;
    cut.length = (first_bit + cut.rows * row_bits + 7) / 8;
    if (cut.offset + cut.length > span.end) {
        return false;
    }
    region = cut;
    return true;
}

bool split_with(std::map<uint64_t, ScanRegion> &kept, const uint8_t *bytes, uint64_t length,
                uint32_t min_rows, ScanRegion &region) {
    const uint64_t end = region.offset + region.length;
    auto at = kept.lower_bound(region.offset);
    if (at != kept.begin() &&
        std::prev(at)->second.offset + std::prev(at)->second.length > region.offset) {
        --at;
    }
    if (at == kept.end() || at->second.offset >= end) {
        return false;
    }
    const auto next = std::next(at);
    if (next != kept.end() && next->second.offset < end) {
        return false; // more than one
    }
    ScanRegion other = at->second;
    if (other.format == region.format && other.width == region.width) {
        return false;
    }
    const bool region_first = region.offset < other.offset;
    ScanRegion first = region_first ? region : other;
    ScanRegion second = region_first ? other : region;
    const uint64_t first_row_bits = row_bits_of(first);
    const uint64_t second_row_bits = row_bits_of(second);
    if (first.offset >= second.offset ||
        first.offset + first.length >= second.offset + second.length || second_row_bits % 8 != 0 ||
        first_row_bits == 0 || second_row_bits == 0) {
        return false;
    }
    const uint64_t cut = split_rows(bytes, length, first, second);
    if (cut + min_rows > second.rows) {
        return false;
    }
    second.offset += cut * second_row_bits / 8;
    second.rows -= cut;
    second.length = (7U - second.bit + second.rows * second_row_bits + 7) / 8;
    const uint64_t first_bits = (second.offset - first.offset) * 8;
    const uint64_t first_bit = 7U - first.bit;
    const uint64_t first_rows =
        first_bits > first_bit ? std::min(first.rows, (first_bits - first_bit) / first_row_bits)
                               : 0;
    if (first_rows < min_rows) {
        return false;
    }
    first.rows = first_rows;
    first.length = (first_bit + first.rows * first_row_bits + 7) / 8;
    const ScanRegion &trimmed_other = region_first ? second : first;
    // The kept region must have grown into region: it gives up more than the row where the
    // refinement may end either picture, and region keeps all its rows (else region's reading
    // ran on across the kept one, which cut_clear_of settles), as it is.
    if (trimmed_other.rows + 1 >= other.rows ||
        (region_first ? first : second).rows < region.rows) {
        return false;
    }
    kept.erase(at);
    if (!clear_of(kept, region) || !clear_of(kept, trimmed_other) ||
        (region.offset + region.length > trimmed_other.offset &&
         trimmed_other.offset + trimmed_other.length > region.offset)) {
        kept.emplace(other.offset, other);
        return false;
    }
    kept.emplace(trimmed_other.offset, trimmed_other);
    return true;
}
