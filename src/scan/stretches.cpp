/*
 * Reduces each block's measurements to a few format bit masks, then joins blocks into byte ranges.
 * Ranges come from a block's index times SCAN_BLOCK_BYTES, so classes must hold one entry per
 * block in file order, with none skipped. Runs are first bridged one format at a time;
 * find_stretches then merges those of different formats that overlap, while runs_within keeps to
 * one format inside a given stretch. part_of_stretch skips the bridging and recounts the blocks
 * under a byte range.
 */
#include "scan/stretches.h"

#include <algorithm>
#include <cstddef>

#include "scan/block_stats.h"

namespace {

// A picture's run of smooth blocks may be broken by this many rough blocks in a row (an edge,
// a line of text) and by plain areas of up to this many blocks in all.
constexpr size_t MAX_ROUGH_GAP = 3;
constexpr size_t MAX_GAP = 16;

bool has(uint16_t formats, uint16_t format) {
    return (formats & (1U << format)) != 0;
}

// The runs of one format, in block numbers [first, last].
struct Run {
    size_t first, last;
    uint16_t format;
    unsigned phase_votes, votes;
};

void runs_of_format(const std::vector<BlockClass> &classes, uint16_t format,
                    std::vector<Run> &runs) {
    bool open = false;
    Run run{};
    size_t rough = 0;
    for (size_t k = 0; k < classes.size(); ++k) {
        const BlockClass &block = classes[k];
        if (has(block.smooth, format)) {
            // With run.last at 10, a smooth block 26 still joins the run, while 27 starts a new
            // one.
            if (!open || k - run.last > MAX_GAP) {
                if (open) {
                    runs.push_back(run);
                }
                run = {k, k, format, 0, 0};
                open = true;
            }
            run.last = k;
            ++run.votes;
            if (format == 5 || format == 6) {
                run.phase_votes += (block.phase16 >> (format - 5)) & 1U;
            }
            rough = 0;
        } else if (open && !has(block.flat, format) && ++rough > MAX_ROUGH_GAP) {
            runs.push_back(run);
            open = false;
        }
    }
    if (open) {
        runs.push_back(run);
    }
}

} // namespace

BlockClass classify_block(const uint8_t *bytes, size_t length, uint16_t format_mask) {
    const BlockSmoothness smoothness = measure_block(bytes, length);
    BlockClass block{smooth_formats(smoothness, format_mask), flat_formats(smoothness, format_mask),
                     loose_formats(smoothness, format_mask), 0, smoothness.noise};
    // Packs the two phases as bits 0 and 1, the order in which runs_of_format shifts them out by
    // format - 5.
    block.phase16 = static_cast<uint8_t>(smoothness.phase[5] | (smoothness.phase[6] << 1));
    return block;
}

std::vector<Stretch> find_stretches(const std::vector<BlockClass> &classes, size_t length) {
    std::vector<Run> runs;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        runs_of_format(classes, format, runs);
    }
    // In order of first block, a run can overlap only the latest stretch, so the merge below need
    // look at no other.
    std::sort(runs.begin(), runs.end(),
              [](const Run &a, const Run &b) { return a.first < b.first; });
    std::vector<Stretch> stretches;
    for (const Run &run : runs) {
        const size_t begin = run.first > 0 ? (run.first - 1) * SCAN_BLOCK_BYTES : 0;
        // last is inclusive, hence + 2 for one block more: blocks 3 to 5 give blocks 2 to 6. The
        // file may end inside the last block, so the end is cut to length.
        const size_t end = std::min(length, (run.last + 2) * SCAN_BLOCK_BYTES);
        const uint16_t format = static_cast<uint16_t>(1U << run.format);
        uint8_t phase = 0;
        // A strict majority: 3 votes of 5 set the phase, 2 of 4 do not.
        if ((run.format == 5 || run.format == 6) && 2 * run.phase_votes > run.votes) {
            phase = static_cast<uint8_t>(1U << (run.format - 5));
        }
        if (!stretches.empty() && begin < stretches.back().end) {
            Stretch &last = stretches.back();
            // A run that begins later may still end earlier, so the end must not move back.
            last.end = std::max(last.end, end);
            last.formats = static_cast<uint16_t>(last.formats | format);
            last.phase16 = static_cast<uint8_t>(last.phase16 | phase);
            last.smooth_blocks[run.format] += run.votes;
        } else {
            Stretch stretch{begin, end, format, phase, {}};
            stretch.smooth_blocks[run.format] = run.votes;
            stretches.push_back(stretch);
        }
    }
    return stretches;
}

Stretch part_of_stretch(const std::vector<BlockClass> &classes, size_t begin, size_t end) {
    Stretch part{begin, end, 0, 0, {}};
    unsigned phase_votes[2] = {0, 0};
    // Rounded up here and down at the loop's start, so a block only partly inside the range counts
    // in full.
    const size_t last = std::min(classes.size(), (end + SCAN_BLOCK_BYTES - 1) / SCAN_BLOCK_BYTES);
    for (size_t k = begin / SCAN_BLOCK_BYTES; k < last; ++k) {
        const BlockClass &block = classes[k];
        part.formats = static_cast<uint16_t>(part.formats | block.smooth);
        for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
            part.smooth_blocks[format] += has(block.smooth, format) ? 1 : 0;
        }
        for (unsigned which = 0; which < 2; ++which) {
            phase_votes[which] += has(block.smooth, static_cast<uint16_t>(5 + which))
                                      ? (block.phase16 >> which) & 1U
                                      : 0;
        }
    }
    for (unsigned which = 0; which < 2; ++which) {
        if (2 * phase_votes[which] > part.smooth_blocks[5 + which]) {
            part.phase16 = static_cast<uint8_t>(part.phase16 | (1U << which));
        }
    }
    return part;
}

std::vector<BlockRun> runs_within(const std::vector<BlockClass> &classes, const Stretch &stretch,
                                  uint16_t format) {
    const size_t first = stretch.begin / SCAN_BLOCK_BYTES;
    const size_t last =
        std::min(classes.size(), (stretch.end + SCAN_BLOCK_BYTES - 1) / SCAN_BLOCK_BYTES);
    // Also catches a stretch that begins beyond the last block, for which the iterators below
    // would be out of range.
    if (last <= first) {
        return {};
    }
    // A copy of just these blocks keeps runs from bridging to blocks outside the stretch; run
    // numbers then count from first.
    const std::vector<BlockClass> within(classes.begin() + static_cast<std::ptrdiff_t>(first),
                                         classes.begin() + static_cast<std::ptrdiff_t>(last));
    std::vector<Run> runs;
    runs_of_format(within, format, runs);
    std::vector<BlockRun> ranges;
    for (const Run &run : runs) {
        const size_t begin = (first + run.first - (run.first > 0 ? 1 : 0)) * SCAN_BLOCK_BYTES;
        const size_t end = (first + std::min(run.last + 2, within.size())) * SCAN_BLOCK_BYTES;
        // The stretch may begin or end inside a block, so whole-block bounds are cut back to it.
        ranges.push_back({std::max(stretch.begin, begin), std::min(stretch.end, end), run.votes});
    }
    return ranges;
}
