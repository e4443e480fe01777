#include "scan/alike_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/pixel_formats.h"

namespace {

// Frames a strip row holds, at most, and units of the stream looked at, from its first.
constexpr size_t MAX_FRAMES = 16;
constexpr size_t MAX_UNITS = size_t{1} << 16;
// The units of a strip row's other frames differ from the next frame's by at most this share
// of what those of its last frame differ from the next strip row's, on average (a picture's
// rows differ from the next alike, whichever rows they are);
constexpr double FRAME_STEP_SHARE = 0.5;
// its last frame differs most in more of the strip rows that change at all than chance gives
// (one in parts), by at least this many standard deviations: a few strip rows of two frames
// each show such runs by chance, in pictures of any kind;
constexpr double CLEAR_OF_CHANCE = 3.5;
// the frames differ at all in at least this share of the strip rows;
constexpr double DIFFERING_RUNS = 0.25;
// the units a strip row apart, the same frame's a row of it on, differ by at most this many
// times what the last frame's differ from the next strip row's first frame (a row of it on and
// a frame apart): rows in bands of a few alike rows, one of a picture's ways of showing runs of
// alike rows, differ more a band apart, as much as those of the band edge and more;
constexpr double STRIP_ROW_LAG_SHARE = 1.1;
// and a strip's frames are one drawing with some parts changed: of the pixels of a strip row's
// other frames that are not black, at least this share are the same as the next frame's,
// where the rows of a picture scaled up by whole rows and then dithered or smoothed differ a
// little everywhere.
constexpr double COPIED_PIXELS = 0.5;

bool all_zero(const uint8_t *bytes, uint64_t begin, uint64_t end) {
    return std::all_of(bytes + begin, bytes + end, [](uint8_t byte) { return byte == 0; });
}

// How much each unit differs from the unit a row on, for the first units of the stream.
std::vector<uint32_t> row_differences(const UnitStream &stream, size_t row_units) {
    const size_t count =
        stream.count > row_units ? std::min(MAX_UNITS, stream.count - row_units) : 0;
    std::vector<uint32_t> differences(count);
    for (size_t i = 0; i < count; ++i) {
        differences[i] = unit_distance(stream, i, i + row_units);
    }
    return differences;
}

// Where the strip rows of parts rows each begin, in units from the first: after the row's
// worth of units, at any pixel, that differ most from those a row on over all strip rows (the
// stream may begin anywhere in a row of the strip, even within a frame's row, but on a pixel).
size_t strip_row_start(const std::vector<uint32_t> &differences, size_t row_units, size_t parts,
                       size_t pixel_units) {
    const size_t strip_row = row_units * parts;
    std::vector<uint64_t> profile(strip_row, 0);
    for (size_t i = 0; i < differences.size(); ++i) {
        profile[i % strip_row] += differences[i];
    }
    uint64_t window = 0;
    for (size_t m = 0; m < row_units; ++m) {
        window += profile[m];
    }
    uint64_t best = window;
    size_t best_start = 0;
    for (size_t m = 1; m < strip_row; ++m) {
        window = window + profile[(m + row_units - 1) % strip_row] - profile[m - 1];
        if (m % pixel_units == 0 && window > best) {
            best = window;
            best_start = m;
        }
    }
    return (best_start + row_units) % strip_row;
}

// How much the frames of one strip row differ from the row of units after them: the most of
// its other frames, and its last frame.
struct RunSteps {
    double inner, last;
};

double mean_of(const uint32_t *values, size_t count) {
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        total += values[i];
    }
    return static_cast<double>(total) / static_cast<double>(count);
}

std::vector<RunSteps> run_steps(const std::vector<uint32_t> &differences, size_t row_units,
                                size_t parts, size_t start) {
    const size_t strip_row = row_units * parts;
    std::vector<RunSteps> runs;
    for (size_t first = start; first + strip_row <= differences.size(); first += strip_row) {
        RunSteps run{0, 0};
        for (size_t frame = 0; frame + 1 < parts; ++frame) {
            run.inner = std::max(
                run.inner, mean_of(differences.data() + first + frame * row_units, row_units));
        }
        run.last = mean_of(differences.data() + first + (parts - 1) * row_units, row_units);
        runs.push_back(run);
    }
    return runs;
}

// Of the pixels of the other frames of the runs from start that are not black, or the next
// frame's pixel, the share that are the same as the next frame's.
double copied_share(const UnitStream &stream, const std::vector<uint32_t> &differences,
                    size_t row_units, size_t parts, size_t start, size_t runs) {
    const size_t per_pixel = stream.units_per_pixel;
    uint64_t compared = 0;
    uint64_t copied = 0;
    for (size_t run = 0; run < runs; ++run) {
        const size_t first = start + run * row_units * parts;
        for (size_t i = first; i < first + (parts - 1) * row_units; i += per_pixel) {
            if (unit_is_zero(stream, i) && unit_is_zero(stream, i + row_units)) {
                continue;
            }
            ++compared;
            copied += std::all_of(differences.begin() + static_cast<long>(i),
                                  differences.begin() + static_cast<long>(i + per_pixel),
                                  [](uint32_t difference) { return difference == 0; })
                          ? 1
                          : 0;
        }
    }
    return compared > 0 ? static_cast<double>(copied) / static_cast<double>(compared) : 0;
}

// The run of strip rows whose last frame stands out longest: each strip row whose last frame
// differs most counts one, each other one that changes at all one less (Kadane's largest sum);
// those before and after it, but for plain ones next to it, are other data that the region's
// rows ran on over.
std::pair<size_t, size_t> standing_runs(const std::vector<RunSteps> &runs) {
    long sum = 0;
    long best = 0;
    size_t first = 0;
    std::pair<size_t, size_t> span{0, 0};
    for (size_t k = 0; k < runs.size(); ++k) {
        if (sum <= 0) {
            sum = 0;
            first = k;
        }
        const RunSteps &run = runs[k];
        sum += run.last > run.inner ? 1 : (run.last > 0 || run.inner > 0 ? -1 : 0);
        if (sum > best) {
            best = sum;
            span = {first, k + 1};
        }
    }
    // With the plain strip rows either side, a strip's own margins.
    const auto plain = [&](size_t k) { return runs[k].last <= 0 && runs[k].inner <= 0; };
    while (span.first > 0 && plain(span.first - 1)) {
        --span.first;
    }
    while (span.second < runs.size() && plain(span.second)) {
        ++span.second;
    }
    return span;
}

struct PartsFit {
    bool holds;
    double share; // what the other frames differ by on average, as a share of the last
};

PartsFit fit_of(const std::vector<RunSteps> &runs, size_t parts, size_t min_runs) {
    double inner = 0;
    double last = 0;
    size_t changing = 0;
    size_t largest = 0;
    size_t differing = 0;
    for (const RunSteps &run : runs) {
        inner += run.inner;
        last += run.last;
        changing += run.last > 0 || run.inner > 0 ? 1 : 0;
        largest += run.last > run.inner ? 1 : 0;
        differing += run.inner > 0 ? 1 : 0;
    }
    if (runs.size() < min_runs || last <= 0) {
        return {false, 1};
    }
    const double share = inner / last;
    // The strip rows in which the last frame differs most, against the binomial count of a
    // chance of one in parts.
    const double chance = 1.0 / static_cast<double>(parts);
    const double expected = chance * static_cast<double>(changing);
    const double spread = std::sqrt(expected * (1 - chance));
    const bool holds =
        share <= FRAME_STEP_SHARE &&
        static_cast<double>(largest) >= expected + CLEAR_OF_CHANCE * spread &&
        static_cast<double>(differing) >= DIFFERING_RUNS * static_cast<double>(runs.size());
    return {holds, share};
}

// Whether the units of the runs from start differ from those a strip row on by at most
// STRIP_ROW_LAG_SHARE of what those of their last frames differ from the row after them.
bool strip_rows_match(const UnitStream &stream, const std::vector<RunSteps> &runs, size_t row_units,
                      size_t parts, size_t start) {
    if (runs.size() < 2) {
        return false;
    }
    const size_t strip_row = row_units * parts;
    const size_t end = start + (runs.size() - 1) * strip_row;
    uint64_t total = 0;
    for (size_t i = start; i < end; ++i) {
        total += unit_distance(stream, i, i + strip_row);
    }
    double last = 0;
    for (size_t k = 0; k + 1 < runs.size(); ++k) {
        last += runs[k].last;
    }
    const double lag = static_cast<double>(total) / static_cast<double>(end - start);
    return lag <= STRIP_ROW_LAG_SHARE * last / static_cast<double>(runs.size() - 1);
}

// Whether the strip rows runs, from unit start of the stream, show alike frames; with the
// share of fit_of.
bool frames_show(const UnitStream &stream, const std::vector<uint32_t> &differences,
                 const std::vector<RunSteps> &runs, size_t row_units, size_t parts, size_t start,
                 size_t min_runs, double &share) {
    const PartsFit fit = fit_of(runs, parts, min_runs);
    share = fit.share;
    return fit.holds && strip_rows_match(stream, runs, row_units, parts, start) &&
           copied_share(stream, differences, row_units, parts, start, runs.size()) >= COPIED_PIXELS;
}

} // namespace

FrameRows alike_frame_rows(const UnitStream &stream, size_t row_units, size_t max_parts,
                           size_t min_runs) {
    return alike_frame_rows_by(stream, row_units, max_parts, min_runs, 1);
}

FrameRows alike_frame_rows_by(const UnitStream &stream, size_t row_units, size_t max_parts,
                              size_t min_runs, size_t parts_step) {
    FrameRows best{1, 0, 0};
    if (row_units == 0 || min_runs == 0) {
        return best;
    }
    const std::vector<uint32_t> differences = row_differences(stream, row_units);
    const size_t most =
        std::min({max_parts, MAX_FRAMES, differences.size() / row_units / min_runs});
    double best_share = 0;
    for (size_t parts = 2 * parts_step; parts <= most; parts += parts_step) {
        const size_t strip_row = row_units * parts;
        const size_t start = strip_row_start(differences, row_units, parts, stream.units_per_pixel);
        std::vector<RunSteps> runs = run_steps(differences, row_units, parts, start);
        double share = 0;
        size_t first_run = 0;
        if (!frames_show(stream, differences, runs, row_units, parts, start, min_runs, share)) {
            // The strip rows that stand out, when the region ran on over other data.
            const auto [first, end] = standing_runs(runs);
            runs = std::vector<RunSteps>(runs.begin() + static_cast<long>(first),
                                         runs.begin() + static_cast<long>(end));
            first_run = first;
            if (!frames_show(stream, differences, runs, row_units, parts, start + first * strip_row,
                             min_runs, share)) {
                continue;
            }
        }
        if (best.parts == 1 || share < best_share) {
            best = {parts, start + first_run * strip_row, runs.size()};
            best_share = share;
        }
    }
    return best;
}

bool in_step_with_strip_rows(const ScanRegion &wide, uint64_t strip_bit, uint64_t frame_row_bits) {
    const uint64_t strip_row_bits = uint64_t{wide.width} * format_bits(wide.format);
    const uint64_t wide_bit = wide.offset * 8 + (7 - wide.bit);
    const uint64_t into_row =
        (wide_bit + strip_row_bits - strip_bit % strip_row_bits) % strip_row_bits;
    return std::min(into_row, strip_row_bits - into_row) <= frame_row_bits / 2;
}

ScanRegion in_pixel_phase(ScanRegion region, uint64_t first_byte) {
    const uint64_t pixel_bytes = format_bits(region.format) / 8;
    if (pixel_bytes < 2) {
        return region;
    }
    const uint64_t phase = (region.offset + pixel_bytes - first_byte % pixel_bytes) % pixel_bytes;
    const uint64_t skip = phase == 0 ? 0 : pixel_bytes - phase;
    if (region.length <= skip) {
        return region;
    }
    region.offset += skip;
    region.length -= skip;
    return region;
}

ScanRegion on_strip_rows(const uint8_t *bytes, size_t length, ScanRegion wide, uint64_t strip_bit) {
    const uint64_t row_bits = uint64_t{wide.width} * format_bits(wide.format);
    const uint64_t wide_bit = wide.offset * 8 + (7 - wide.bit);
    if (row_bits % 8 != 0 || strip_bit % 8 != 0 || wide.rows == 0) {
        return wide;
    }
    const uint64_t row = row_bits / 8;
    const uint64_t into = (wide_bit + row_bits - strip_bit % row_bits) % row_bits;
    if (into == 0 || into > wide_bit) {
        return wide;
    }
    // To the strip row its pixels begin in: the next one when the rest of the row it begins in
    // is zeros, else back to the start of that row when the bits before it there are zeros.
    const uint64_t first = (wide_bit - into) / 8;
    const uint64_t old_end = std::min<uint64_t>(length, wide.offset + wide.length);
    const bool own_bits_clear = wide.bit == 7 || bytes[wide.offset] >> (wide.bit + 1) == 0;
    const uint64_t next = first + row;
    uint64_t begin = 0;
    if (next < old_end && all_zero(bytes, wide.offset, next)) {
        begin = next;
    } else if (first < wide.offset && all_zero(bytes, first, wide.offset) && own_bits_clear) {
        begin = first;
    } else {
        return wide;
    }
    // To the end of the strip row its pixels end in: back to the last whole strip row when the
    // rest of it is zeros, on to the end of that row when the rest of that row is, or else its
    // whole strip rows only.
    const uint64_t down = begin + (old_end - begin) / row * row;
    uint64_t end = down;
    if (down < old_end && !all_zero(bytes, down, old_end) && down + row <= length &&
        all_zero(bytes, old_end, down + row)) {
        end = down + row;
    }
    wide.offset = begin;
    wide.bit = 7;
    wide.rows = (end - begin) / row;
    wide.length = wide.rows * row;
    return wide;
}
