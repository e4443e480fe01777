#include "scan/joined_pictures.h"

#include <algorithm>

#include "render/pixel_formats.h"
#include "scan/block_stats.h"
#include "scan/coding_cost.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"

namespace {

// Blocks a run needs: a single block of a busy picture (a line of small text) often reads as
// a picture in no format.
constexpr size_t MIN_RUN_BLOCKS = 2;
// The share of the bits of the region's reading that the other picture's reading must code
// its bytes in, and the pixels looked at for it.
constexpr double COST_SHARE = 0.7;
constexpr uint64_t COST_SAMPLES = 1 << 13;
// How much worse than the region as a whole its bytes must match in the region's reading, and
// how much better in their own.
constexpr double OWN_SCORE_DROP = 0.15;
constexpr double SCORE_GAIN = 0.1;
// The quick look at a side before it is read on its own: how much worse than the region as a
// whole it must match in the region's reading, and the bytes below which a side is read
// without it (a few rows match too unsteadily to tell, and reading them costs little).
constexpr double SIDE_SCORE_DROP = 0.05;
constexpr uint64_t MIN_LOOKED_AT_BYTES = 16384;

bool is_foreign(const BlockClass &block, uint16_t format) {
    const uint16_t bit = static_cast<uint16_t>(1U << format);
    return block.noise || (block.smooth == 0 && (block.flat & bit) == 0);
}

// How well the bytes of span match a row on read in the region's format and width; 1 when
// they are all alike, a plain area.
double score_in_reading(const uint8_t *bytes, size_t length, const ScanRegion &region,
                        const ScanRegion &span) {
    ScanRegion read = span;
    read.format = region.format;
    read.width = region.width;
    const UnitStream stream = region_units(bytes, length, read);
    const size_t row_units = uint64_t{region.width} * format_bits(region.format) / stream.unit_bits;
    if (row_units == 0 || stream.count < 2 * row_units) {
        return 0;
    }
    RefinedRegion refined{0, stream.count - stream.count % row_units, 1, 1, 1, 1};
    measure_region(stream, row_units, refined);
    return refined.score;
}

uint64_t row_bits_of(const ScanRegion &region) {
    return uint64_t{region.width} * format_bits(region.format);
}

// Whether the rows of one region are a whole number of times as long as the other's.
bool rows_in_proportion(const ScanRegion &a, const ScanRegion &b) {
    const uint64_t longer = std::max(row_bits_of(a), row_bits_of(b));
    const uint64_t shorter = std::min(row_bits_of(a), row_bits_of(b));
    return shorter == 0 || longer % shorter == 0;
}

// Whether other's reading codes its bytes in clearly fewer bits than the region's.
bool codes_cheaper(const uint8_t *bytes, size_t length, const ScanRegion &region,
                   const ScanRegion &other) {
    const uint8_t *first = bytes + other.offset;
    const size_t count = std::min<uint64_t>(other.length, length - other.offset);
    const double own = coding_cost(first, count, region.format, region.width, COST_SAMPLES);
    return coding_cost(first, count, other.format, other.width, COST_SAMPLES) <= COST_SHARE * own;
}

} // namespace

std::vector<ByteSpan> foreign_block_runs(const std::vector<BlockClass> &classes,
                                         const ScanRegion &region, size_t max_runs) {
    const size_t first = (region.offset + SCAN_BLOCK_BYTES - 1) / SCAN_BLOCK_BYTES + 1;
    const size_t end_block = (region.offset + region.length) / SCAN_BLOCK_BYTES;
    const size_t last = std::min(classes.size(), end_block > 0 ? end_block - 1 : 0);
    std::vector<ByteSpan> runs;
    for (size_t k = first; k < last;) {
        size_t run_end = k;
        while (run_end < last && is_foreign(classes[run_end], region.format)) {
            ++run_end;
        }
        if (run_end - k >= MIN_RUN_BLOCKS) {
            runs.push_back({k * SCAN_BLOCK_BYTES, run_end * SCAN_BLOCK_BYTES});
        }
        k = std::max(run_end, k + 1);
    }
    std::stable_sort(runs.begin(), runs.end(), [](const ByteSpan &a, const ByteSpan &b) {
        return a.end - a.begin > b.end - b.begin;
    });
    runs.resize(std::min(runs.size(), max_runs));
    return runs;
}

bool clear_of_run(const ScanRegion &other, const ByteSpan &run, bool after) {
    return after ? other.offset + SCAN_BLOCK_BYTES >= run.end
                 : other.offset + other.length <= run.begin + SCAN_BLOCK_BYTES;
}

bool side_reads_worse(const uint8_t *bytes, size_t length, const ScanRegion &region,
                      const ByteSpan &span) {
    if (span.end - std::min(span.begin, span.end) < MIN_LOOKED_AT_BYTES) {
        return true;
    }
    const ScanRegion side{span.begin, 7, span.end - span.begin, region.format, region.width, 0, 0};
    return score_in_reading(bytes, length, region, side) <= region.score - SIDE_SCORE_DROP;
}

bool reads_apart(const uint8_t *bytes, size_t length, const ScanRegion &region,
                 const ScanRegion &other, uint32_t min_rows) {
    if (other.rows < min_rows || other.offset >= length || rows_in_proportion(region, other) ||
        !codes_cheaper(bytes, length, region, other)) {
        return false;
    }
    const double own = score_in_reading(bytes, length, region, other);
    return own <= region.score - OWN_SCORE_DROP && other.score >= own + SCORE_GAIN;
}

JoinLooks::Key join_look_key(const ScanRegion &region, size_t reach_begin, size_t reach_end) {
    return {region.offset, region.bit,   region.length, region.format, region.width,
            region.rows,   region.score, reach_begin,   reach_end};
}

bool recall_join_look(JoinLooks &looks, const JoinLooks::Key &key, ScanRegion &outcome) {
    const std::lock_guard<std::mutex> lock(looks.mutex);
    const auto found = looks.outcomes.find(key);
    if (found == looks.outcomes.end()) {
        return false;
    }
    outcome = found->second;
    return true;
}

void remember_join_look(JoinLooks &looks, const JoinLooks::Key &key, const ScanRegion &outcome) {
    const std::lock_guard<std::mutex> lock(looks.mutex);
    looks.outcomes.emplace(key, outcome);
}
