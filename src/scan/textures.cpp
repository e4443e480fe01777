#include "scan/textures.h"

#include <algorithm>
#include <cstdint>

#include "scan/block_stats.h"

namespace {

// A texture's run of loosely smooth blocks may be broken by this many other blocks in a row
// (a block of dark noise reads as random bytes).
constexpr size_t MAX_TEXTURE_GAP = 2;
// Runs shorter than this are not looked at.
constexpr size_t MIN_TEXTURE_BYTES = 2048;
// A format is the run's when at least this share of as many of its blocks read loosely smooth
// in it as in the format most of its blocks do.
constexpr double TEXTURE_FORMAT_SHARE = 0.5;
// A texture's pixels differ from their left neighbours by at most this share of what pixels
// drawn apart differ by (0.45 to 0.65 for the dark noise of a game's background).
constexpr double MAX_TEXTURE_ACROSS = 0.7;
// The rows are looked at in this many slices, each of this many rows at least.
constexpr size_t TEXTURE_SLICES = 8;
constexpr size_t MIN_SLICE_ROWS = 2;
// Units a slice's lags look at, at most (every so many of a large slice).
constexpr size_t SLICE_SAMPLES = 1 << 13;
// Textures are read in pixels of this many bits or more: in one or two bits a texture is
// mostly noise, and tables of records line up in rows of bits.
constexpr unsigned MIN_TEXTURE_BITS = 4;
// Rows of a texture are this many pixels at least.
constexpr size_t MIN_TEXTURE_WIDTH = 32;
// The exact period of the rows is judged on the lags of this many rows and more, up to this
// many or half the rows: a texture of slanted strokes matches the pixel up and to one side
// better than the one above, but its pattern repeats a whole number of rows down.
constexpr size_t FIRST_PERIOD_ROWS = 3;
constexpr size_t LAST_PERIOD_ROWS = 32;
constexpr size_t PERIOD_SAMPLES = 1 << 14;
// A row a pixel off is the texture's when its rows a few apart match at best this share of
// how well its rows match the next at least: a pattern that repeats down the rows, not the
// noise of rows that no longer match.
constexpr double PERIOD_SHARE = 0.8;
// Rows at either end of a texture are taken off while they are not like its own, this many
// at most each way, then taken in while they are, up to this many each way (the refinement
// may find only a piece of a texture, whose rows match so weakly): a row's pixels differ from
// their left neighbours by this share of the texture's at least and at most, and from the row
// next to it by less than the texture's pixels drawn apart.
constexpr unsigned MAX_EDGE_STEPS = 8;
constexpr unsigned MAX_GROWTH_ROWS = 64;
constexpr double LEAST_ROW_ACROSS = 0.5;
constexpr double MOST_ROW_ACROSS = 1.5;

// A texture's bytes are seldom zeros a few in a row (the darkest noise in 4 bits has a fifth
// of them so), where tables of records and padded strings that line up in rows are mostly
// runs of zeros: at most this share of its bytes lie in runs of at least so many zeros.
constexpr double MAX_ZERO_RUN_SHARE = 0.3;
constexpr size_t LONG_ZERO_RUN = 4;

uint16_t texture_formats() {
    uint16_t formats = 0;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        if (format_bits(format) >= MIN_TEXTURE_BITS) {
            formats = static_cast<uint16_t>(formats | (1U << format));
        }
    }
    return formats;
}

bool is_loose(const BlockClass &block) {
    return !block.noise && (block.loose & texture_formats()) != 0;
}

// Blocks that any of the regions found touches.
std::vector<bool> covered_blocks(size_t blocks, const std::vector<ScanRegion> &found) {
    std::vector<bool> covered(blocks, false);
    for (const ScanRegion &region : found) {
        const size_t first = region.offset / SCAN_BLOCK_BYTES;
        const size_t last = std::min(
            blocks, (region.offset + region.length + SCAN_BLOCK_BYTES - 1) / SCAN_BLOCK_BYTES);
        for (size_t k = first; k < last; ++k) {
            covered[k] = true;
        }
    }
    return covered;
}

// The run of blocks [first, last) as a stretch, its formats by the votes of its loose blocks.
Stretch run_stretch(const std::vector<BlockClass> &classes, size_t first, size_t last,
                    size_t length) {
    Stretch run{first * SCAN_BLOCK_BYTES, std::min(length, last * SCAN_BLOCK_BYTES), 0, 0, {}};
    unsigned phase_votes[2] = {0, 0};
    for (size_t k = first; k < last; ++k) {
        const BlockClass &block = classes[k];
        if (!is_loose(block)) {
            continue;
        }
        const unsigned loose = block.loose & texture_formats();
        for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
            run.smooth_blocks[format] += (loose >> format) & 1U;
        }
        for (unsigned which = 0; which < 2; ++which) {
            phase_votes[which] += (block.loose >> (5 + which)) & (block.phase16 >> which) & 1U;
        }
    }
    const uint32_t most = *std::max_element(run.smooth_blocks, run.smooth_blocks + FORMAT_COUNT);
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        if (run.smooth_blocks[format] > 0 &&
            run.smooth_blocks[format] >= TEXTURE_FORMAT_SHARE * most) {
            run.formats = static_cast<uint16_t>(run.formats | (1U << format));
        }
    }
    for (unsigned which = 0; which < 2; ++which) {
        if (2 * phase_votes[which] > run.smooth_blocks[5 + which]) {
            run.phase16 = static_cast<uint8_t>(run.phase16 | (1U << which));
        }
    }
    return run;
}

// Mean difference of the units of [begin, end) from those lag units on, at about samples places.
double slice_lag(const UnitStream &stream, size_t begin, size_t end, size_t lag,
                 size_t samples = SLICE_SAMPLES) {
    if (end > stream.count) {
        end = stream.count;
    }
    if (end <= begin + lag) {
        return 0;
    }
    const size_t stride = sample_stride(end - lag - begin, samples);
    uint64_t total = 0;
    uint64_t count = 0;
    for (size_t i = begin; i + lag < end; i += stride, ++count) {
        total += unit_distance(stream, i, i + lag);
    }
    return static_cast<double>(total) / static_cast<double>(count);
}

// The share of the bytes of the units [first, first + count) that lie in runs of
// LONG_ZERO_RUN zero bytes or more.
double zero_run_share(const UnitStream &stream, size_t first, size_t count) {
    const size_t begin = first * stream.unit_bits / 8;
    const size_t end = (first + count) * stream.unit_bits / 8;
    size_t in_runs = 0;
    size_t run = 0;
    for (size_t at = begin; at <= end; ++at) {
        if (at < end && stream.bytes[at] == 0) {
            ++run;
            continue;
        }
        in_runs += run >= LONG_ZERO_RUN ? run : 0;
        run = 0;
    }
    return end > begin ? static_cast<double>(in_runs) / static_cast<double>(end - begin) : 1.0;
}

} // namespace

std::vector<Stretch> texture_runs(const std::vector<BlockClass> &classes, size_t length,
                                  const std::vector<ScanRegion> &found) {
    const std::vector<bool> covered = covered_blocks(classes.size(), found);
    std::vector<Stretch> runs;
    size_t k = 0;
    while (k < classes.size()) {
        if (covered[k] || !is_loose(classes[k])) {
            ++k;
            continue;
        }
        const size_t first = k;
        size_t last = k + 1; // past the last loose block
        for (size_t gap = 0; k < classes.size() && !covered[k] && gap <= MAX_TEXTURE_GAP; ++k) {
            gap = is_loose(classes[k]) ? 0 : gap + 1;
            last = gap == 0 ? k + 1 : last;
        }
        k = last;
        if ((last - first) * SCAN_BLOCK_BYTES < MIN_TEXTURE_BYTES) {
            continue;
        }
        Stretch run = run_stretch(classes, first, last, length);
        // The regions beside the run bound how far its texture may reach.
        size_t low = first;
        while (low > 0 && !covered[low - 1]) {
            --low;
        }
        size_t high = last;
        while (high < classes.size() && !covered[high]) {
            ++high;
        }
        run.reach_begin = low * SCAN_BLOCK_BYTES;
        run.reach_end = std::min(length, high * SCAN_BLOCK_BYTES);
        runs.push_back(run);
    }
    return runs;
}

bool may_be_texture(const RefinedRegion &region) {
    return region.unit_count > 0 && region.across <= MAX_TEXTURE_ACROSS &&
           region.lag_contrast <= MAX_TEXTURE_CONTRAST;
}

bool texture_rows_hold(const UnitStream &stream, size_t row_units, const RefinedRegion &region) {
    if (region.unit_count == 0 || region.across > MAX_TEXTURE_ACROSS ||
        region.lag_contrast > MAX_TEXTURE_CONTRAST) {
        return false;
    }
    const size_t rows = region.unit_count / row_units;
    const size_t slices = std::min(TEXTURE_SLICES, rows / MIN_SLICE_ROWS);
    const size_t step = stream.units_per_pixel;
    if (slices < 2 || row_units < MIN_TEXTURE_WIDTH * step ||
        format_bits(stream.format) < MIN_TEXTURE_BITS ||
        zero_run_share(stream, region.first_unit, region.unit_count) > MAX_ZERO_RUN_SHARE) {
        return false;
    }
    // Each slice's rows are compared with the rows after them, the last slice's with the
    // region's last row.
    const size_t compared = region.unit_count - row_units;
    for (size_t s = 0; s < slices; ++s) {
        const size_t begin = region.first_unit + compared * s / slices;
        const size_t end = region.first_unit + compared * (s + 1) / slices;
        const double down = slice_lag(stream, begin, end + row_units, row_units);
        const size_t shift = 2 * step;
        if (down >= slice_lag(stream, begin, end + row_units + shift, row_units + shift) ||
            down >= slice_lag(stream, begin, end + row_units - shift, row_units - shift)) {
            return false;
        }
    }
    return true;
}

size_t texture_row_units(const UnitStream &stream, size_t row_units, const RefinedRegion &region) {
    const size_t step = stream.units_per_pixel;
    const size_t rows = region.unit_count / row_units;
    const size_t last = std::min(LAST_PERIOD_ROWS, rows / 2);
    const size_t end = region.first_unit + region.unit_count;
    const double unrelated = unrelated_distance(stream, region.first_unit, end);
    if (last < FIRST_PERIOD_ROWS || row_units <= step || unrelated <= 0) {
        return row_units;
    }
    const auto likeness = [&](size_t lag) {
        return 1.0 - slice_lag(stream, region.first_unit, end, lag, PERIOD_SAMPLES) / unrelated;
    };
    // How well the rows a few rows apart and more match at best.
    const auto period_likeness = [&](size_t row) {
        double best = -1;
        for (size_t k = FIRST_PERIOD_ROWS; k <= last; ++k) {
            best = std::max(best, likeness(k * row));
        }
        return best;
    };
    size_t best = row_units;
    double best_period = period_likeness(row_units);
    for (const size_t row : {row_units - step, row_units + step}) {
        // The row a pixel off is the texture's when its pattern repeats better so than at
        // the row found, and nearly as well as its own rows match the next.
        const double period = period_likeness(row);
        if (period > best_period && period >= PERIOD_SHARE * likeness(row)) {
            best = row;
            best_period = period;
        }
    }
    return best;
}

namespace {

// What a texture's rows are like: its pixels' mean difference from their left neighbours and
// that of its pixels drawn apart.
struct TextureLevels {
    double across, unrelated;
};

// Whether the row of units from first is like the texture's rows: its pixels as like their
// left neighbours, and as like the row from next (the texture's row beside it) as the
// texture's pixels drawn apart at least.
bool row_like_texture(const UnitStream &stream, size_t row_units, size_t first, size_t next,
                      const TextureLevels &levels) {
    const size_t step = stream.units_per_pixel;
    uint64_t across = 0;
    uint64_t apart = 0;
    for (size_t i = first + step; i < first + row_units; ++i) {
        across += unit_distance(stream, i, i - step);
    }
    for (size_t i = 0; i < row_units; ++i) {
        apart += unit_distance(stream, first + i, next + i);
    }
    const double row_across = static_cast<double>(across) / static_cast<double>(row_units - step);
    const double row_apart = static_cast<double>(apart) / static_cast<double>(row_units);
    return row_across >= LEAST_ROW_ACROSS * levels.across &&
           row_across <= MOST_ROW_ACROSS * levels.across && row_apart < levels.unrelated;
}

} // namespace

RefinedRegion with_texture_edges(const UnitStream &stream, size_t row_units, RefinedRegion region) {
    const size_t step = stream.units_per_pixel;
    if (region.unit_count < 4 * row_units || row_units <= step) {
        return region;
    }
    // The texture's levels from the middle half of its rows: the rows at its ends may be
    // the data beside it.
    size_t first = region.first_unit;
    size_t rows = region.unit_count / row_units;
    const size_t middle = first + rows / 4 * row_units;
    const size_t middle_end = middle + (rows - rows / 2) * row_units;
    const TextureLevels levels{slice_lag(stream, middle, middle_end, step),
                               unrelated_distance(stream, middle, middle_end)};
    const size_t least_rows = rows / 2;
    // The first and last rows off while they are unlike the rows next to them.
    for (unsigned k = 0; k < MAX_EDGE_STEPS && rows > least_rows &&
                         !row_like_texture(stream, row_units, first, first + row_units, levels);
         ++k) {
        first += row_units;
        --rows;
    }
    for (unsigned k = 0; k < MAX_EDGE_STEPS && rows > least_rows &&
                         !row_like_texture(stream, row_units, first + (rows - 1) * row_units,
                                           first + (rows - 2) * row_units, levels);
         ++k) {
        --rows;
    }
    // Then rows taken in either way while they are like them.
    for (unsigned k = 0; k < MAX_GROWTH_ROWS && first >= row_units &&
                         row_like_texture(stream, row_units, first - row_units, first, levels);
         ++k) {
        first -= row_units;
        ++rows;
    }
    for (unsigned k = 0; k < MAX_GROWTH_ROWS && first + (rows + 1) * row_units <= stream.count &&
                         row_like_texture(stream, row_units, first + rows * row_units,
                                          first + (rows - 1) * row_units, levels);
         ++k) {
        ++rows;
    }
    region.first_unit = first;
    region.unit_count = rows * row_units;
    return region;
}
