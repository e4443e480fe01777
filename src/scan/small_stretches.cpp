#include "scan/small_stretches.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "scan/block_stats.h"
#include "scan/region_filter.h"

namespace {

// Pieces of this many bytes, a step of half a piece apart: an icon of 96 bytes holds one.
constexpr size_t SMALL_PIECE_STEP = 32;
constexpr size_t SMALL_PIECE_BYTES = 2 * SMALL_PIECE_STEP;
constexpr size_t PIECES_PER_TASK = 1 << 14;
// Longer runs are the first pass's to find.
constexpr size_t SMALL_STRETCH_BYTES = 2048;
// How long its regions may be.
constexpr uint64_t SMALL_REGION_BYTES = 2048;
// The shape of a small picture: rows at most this many times its width, and its width at most
// this many times its rows.
constexpr uint64_t MAX_ROWS_PER_WIDTH = 2;
constexpr uint64_t MAX_WIDTH_PER_ROWS = 4;
// Bytes of zeros it may hold at most, and bytes neither all clear nor all set at least, as
// shares of its bytes.
constexpr double MAX_ZERO_SHARE = 0.5;
constexpr double MIN_MIXED_SHARE = 0.1;
// The share of its rows that hold such bytes, at least, when the rest are plain.
constexpr double MIN_INKED_ROWS = 0.25;
constexpr uint16_t NARROW_FORMATS = 0x0F;

// The regions found by offset, and for each the furthest end of those up to it (they may
// overlap).
struct FoundRegions {
    std::vector<ScanRegion> sorted;
    std::vector<uint64_t> furthest_end;

    explicit FoundRegions(const std::vector<ScanRegion> &found) : sorted(found) {
        std::sort(sorted.begin(), sorted.end(),
                  [](const ScanRegion &a, const ScanRegion &b) { return a.offset < b.offset; });
        uint64_t furthest = 0;
        for (const ScanRegion &region : sorted) {
            furthest = std::max(furthest, region.offset + region.length);
            furthest_end.push_back(furthest);
        }
    }

    // How many regions begin at or before byte at.
    size_t up_to(size_t at) const {
        return static_cast<size_t>(std::upper_bound(sorted.begin(), sorted.end(), at,
                                                    [](size_t value, const ScanRegion &region) {
                                                        return value < region.offset;
                                                    }) -
                                   sorted.begin());
    }

    bool covers(size_t at) const {
        const size_t count = up_to(at);
        return count > 0 && at < furthest_end[count - 1];
    }

    // The bytes between the regions either side of byte at: the furthest end of those that
    // begin at or before it, and the start of the next.
    void bound_reach(size_t at, Stretch &stretch) const {
        const size_t count = up_to(at);
        stretch.reach_begin = count > 0 ? furthest_end[count - 1] : 0;
        stretch.reach_end = count < sorted.size() ? sorted[count].offset : SIZE_MAX;
    }
};

bool row_bits_whole(const ScanRegion &region) {
    return uint64_t{region.width} * format_bits(region.format) % 8 == 0;
}

// The formats of mask in which each piece reads smooth, the pieces a step apart from the start;
// 0 for those in a region found, in a block of noise or in a block of one value throughout.
// Shared among threads in tasks of a few thousand pieces.
std::vector<uint8_t> piece_formats(const uint8_t *bytes, size_t length,
                                   const std::vector<BlockClass> &classes,
                                   const FoundRegions &regions, uint16_t mask, unsigned threads) {
    std::vector<uint8_t> smooth((length - SMALL_PIECE_BYTES) / SMALL_PIECE_STEP + 1, 0);
    const size_t tasks = (smooth.size() + PIECES_PER_TASK - 1) / PIECES_PER_TASK;
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t task = next++; task < tasks; task = next++) {
            const size_t last = std::min(smooth.size(), (task + 1) * PIECES_PER_TASK);
            // A piece is two halves, each measured once: the second half of one piece is the
            // first of the next.
            NarrowCell half{};
            size_t half_at = SIZE_MAX;
            for (size_t piece = task * PIECES_PER_TASK; piece < last; ++piece) {
                const size_t at = piece * SMALL_PIECE_STEP;
                const BlockClass &block = classes[at / SCAN_BLOCK_BYTES];
                if (block.noise || (block.flat & mask) != 0 || regions.covers(at) ||
                    regions.covers(at + SMALL_PIECE_BYTES - 1)) {
                    continue;
                }
                const NarrowCell first =
                    half_at == at ? half : measure_narrow_cell(bytes + at, SMALL_PIECE_STEP);
                half = measure_narrow_cell(bytes + at + SMALL_PIECE_STEP, SMALL_PIECE_STEP);
                half_at = at + SMALL_PIECE_STEP;
                smooth[piece] = static_cast<uint8_t>(narrow_smooth_formats(first, half, mask));
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::min<size_t>(std::max(1U, threads), tasks); ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread &thread : pool) {
        thread.join();
    }
    return smooth;
}

// Whether enough of the bytes, in rows of step bytes, are neither all clear nor all set: a
// tenth of them, or a tenth of those of the rows that hold any when those are a quarter of
// the rows or more (a drawing of a few marks on a plain ground, arrows on white, has rows all
// set beside them, where a smudge on a plain area of a picture of wider pixels fills a few).
bool holds_mixed_bytes(const uint8_t *bytes, uint64_t length, uint64_t step) {
    uint64_t mixed = 0;
    uint64_t rows = 0;
    uint64_t inked_rows = 0;
    uint64_t inked_bytes = 0;
    for (uint64_t row = 0; row < length; row += step) {
        const uint64_t row_end = std::min(length, row + step);
        const auto row_mixed = static_cast<uint64_t>(std::count_if(
            bytes + row, bytes + row_end, [](uint8_t byte) { return byte != 0 && byte != 0xFF; }));
        mixed += row_mixed;
        ++rows;
        inked_rows += row_mixed > 0 ? 1 : 0;
        inked_bytes += row_mixed > 0 ? row_end - row : 0;
    }
    const auto share = [&](uint64_t part, uint64_t whole, double least) {
        return static_cast<double>(part) >= least * static_cast<double>(whole);
    };
    return share(mixed, length, MIN_MIXED_SHARE) ||
           (share(inked_rows, rows, MIN_INKED_ROWS) && share(mixed, inked_bytes, MIN_MIXED_SHARE));
}

} // namespace

std::vector<Stretch> small_stretches(const uint8_t *bytes, size_t length,
                                     const std::vector<BlockClass> &classes,
                                     const std::vector<ScanRegion> &found, uint16_t format_mask,
                                     unsigned threads) {
    const FoundRegions regions(found);
    const auto mask = static_cast<uint16_t>(format_mask & NARROW_FORMATS);
    std::vector<Stretch> stretches;
    if (mask == 0 || length < SMALL_PIECE_BYTES) {
        return stretches;
    }
    const std::vector<uint8_t> smooth =
        piece_formats(bytes, length, classes, regions, mask, threads);
    bool open = false;
    Stretch run{};
    size_t last_smooth = 0;
    const auto close = [&] {
        run.end = std::min(length, last_smooth + 2 * SMALL_PIECE_BYTES);
        regions.bound_reach(last_smooth, run);
        run.begin = std::max(run.begin, run.reach_begin);
        run.end = std::min(run.end, run.reach_end);
        if (run.end > run.begin && run.end - run.begin <= SMALL_STRETCH_BYTES) {
            stretches.push_back(run);
        }
        open = false;
    };
    for (size_t piece = 0; piece < smooth.size(); ++piece) {
        const size_t at = piece * SMALL_PIECE_STEP;
        if (smooth[piece] == 0) {
            if (open && at > last_smooth + SMALL_PIECE_BYTES) {
                close();
            }
            continue;
        }
        if (!open) {
            run = Stretch{};
            run.begin = at >= SMALL_PIECE_BYTES ? at - SMALL_PIECE_BYTES : 0;
            open = true;
        }
        last_smooth = at;
        run.formats = static_cast<uint16_t>(run.formats | smooth[piece]);
        for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
            run.smooth_blocks[format] += (smooth[piece] >> format) & 1U;
        }
    }
    if (open) {
        close();
    }
    return stretches;
}

std::vector<ScanRegion> small_regions_kept(const uint8_t *bytes, size_t length,
                                           const std::vector<ScanRegion> &regions,
                                           const ScanOptions &options) {
    std::vector<ScanRegion> kept;
    for (const ScanRegion &region : regions) {
        std::vector<ScanRegion> one = without_false_regions(bytes, length, {region}, options);
        const bool too_wide = one.size() == 1 &&
                              format_bits(one[0].format) < format_bits(region.format) &&
                              one[0].width > MAX_WIDTH_PER_ROWS * one[0].rows &&
                              region.width <= MAX_WIDTH_PER_ROWS * region.rows;
        if (too_wide) {
            ScanOptions own = options;
            own.format_mask = static_cast<uint16_t>(own.format_mask & ~(1U << one[0].format));
            one = without_false_regions(bytes, length, {region}, own);
        }
        kept.insert(kept.end(), one.begin(), one.end());
    }
    return kept;
}

Stretch within_reach(const Stretch &stretch, size_t reach_bytes) {
    Stretch near = stretch;
    near.reach_begin = std::max(
        stretch.reach_begin, stretch.begin > reach_bytes ? stretch.begin - reach_bytes : size_t{0});
    near.reach_end = std::min(stretch.reach_end, stretch.end + reach_bytes);
    return near;
}

bool stands_as_small_picture(const uint8_t *bytes, size_t length, const ScanRegion &region,
                             const Stretch &stretch) {
    const uint64_t end = region.offset + region.length;
    if (region.length > SMALL_REGION_BYTES || end > length || region.rows == 0 ||
        region.rows > MAX_ROWS_PER_WIDTH * region.width ||
        region.width > MAX_WIDTH_PER_ROWS * region.rows) {
        return false;
    }
    // A region that runs up to the bounds of its stretch's reach goes on past them.
    const uint64_t row_bytes = (uint64_t{region.width} * format_bits(region.format) + 7) / 8;
    if ((stretch.reach_begin > 0 && region.offset < stretch.reach_begin + row_bytes) ||
        (stretch.reach_end < length && end + row_bytes > stretch.reach_end)) {
        return false;
    }
    // Its rows of zeros, a black foot or top, are left out of the share of zeros.
    const uint64_t step = row_bits_whole(region) ? row_bytes : region.length;
    uint64_t zeros = 0;
    uint64_t counted = 0;
    for (uint64_t row = region.offset; row < end; row += step) {
        const uint64_t row_end = std::min(end, row + step);
        const auto row_zeros = static_cast<uint64_t>(std::count(bytes + row, bytes + row_end, 0));
        if (row_zeros < row_end - row) {
            zeros += row_zeros;
            counted += row_end - row;
        }
    }
    return static_cast<double>(zeros) <= MAX_ZERO_SHARE * static_cast<double>(counted) &&
           holds_mixed_bytes(bytes + region.offset, region.length, step);
}

void with_black_rows(const uint8_t *bytes, size_t length, const Stretch &stretch,
                     ScanRegion &region) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    if (row_bits % 8 != 0 || region.length < row_bits / 8) {
        return;
    }
    const uint64_t row_bytes = row_bits / 8;
    const uint64_t floor = stretch.reach_begin;
    const uint64_t top = std::min<uint64_t>(length, stretch.reach_end);
    const uint64_t most = MAX_ROWS_PER_WIDTH * region.width * row_bytes;
    uint64_t first = region.offset;
    uint64_t end = region.offset + region.length;
    // The zeros the region ends in, and those after it.
    uint64_t run_first = end;
    while (run_first > first && bytes[run_first - 1] == 0) {
        --run_first;
    }
    uint64_t run_end = end;
    while (run_end < top && bytes[run_end] == 0 && run_end - first <= most) {
        ++run_end;
    }
    // The zeros make whole rows with the region to within half a row either way; rows rounded
    // up past the bytes looked at, or down before the region's own, are no black rows.
    if (2 * (end - run_first) >= row_bytes && run_end < top && run_end - first <= most) {
        const uint64_t span = (run_end - first + row_bytes / 2) / row_bytes * row_bytes;
        if (first + span <= top && first + span >= run_first) {
            end = first + span;
        }
    }
    if (region.bit == 7) {
        run_end = first;
        while (run_end < end && bytes[run_end] == 0) {
            ++run_end;
        }
        run_first = first;
        while (run_first > floor && bytes[run_first - 1] == 0 && end - run_first <= most) {
            --run_first;
        }
        if (2 * (run_end - first) >= row_bytes && run_first > floor && end - run_first <= most) {
            const uint64_t span = (end - run_first + row_bytes / 2) / row_bytes * row_bytes;
            if (span <= end - floor && end - span <= run_end) {
                first = end - span;
            }
        }
    }
    if (first == region.offset && end == region.offset + region.length) {
        return;
    }
    const uint64_t first_bits = region.bit == 7 ? 0 : 7U - region.bit;
    region.rows = (end - first) * 8 / row_bits;
    region.offset = first;
    region.length =
        std::min<uint64_t>((first_bits + region.rows * row_bits + 7) / 8, length - first);
}
