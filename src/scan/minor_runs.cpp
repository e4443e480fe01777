/*
 * Finds the formats of a stretch that comparatively few of its blocks read smooth in, takes their
 * runs from runs_within and returns these ordered by place, without repeats.
 */
#include "scan/minor_runs.h"

#include <algorithm>
#include <utility>

#include "render/pixel_formats.h"

namespace {

constexpr unsigned MIN_RUN_BLOCKS = 2;

} // namespace

uint16_t minor_formats(const Stretch &stretch, double format_share) {
    uint32_t most = 0;
    for (const uint32_t blocks : stretch.smooth_blocks) {
        most = std::max(most, blocks);
    }
    uint16_t minor = 0;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        // With most at 40 and a share of 0.25, 9 smooth blocks make a format of the stretch minor
        // and 10 do not.
        if ((stretch.formats & (1U << format)) != 0 &&
            stretch.smooth_blocks[format] < most * format_share) {
            minor = static_cast<uint16_t>(minor | (1U << format));
        }
    }
    return minor;
}

std::vector<BlockRun> minor_runs(const std::vector<BlockClass> &classes, const Stretch &stretch,
                                 double format_share, size_t max_bytes) {
    std::vector<BlockRun> runs;
    if (stretch.end - stretch.begin > max_bytes) {
        return runs;
    }
    const uint16_t minor = minor_formats(stretch, format_share);
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        if ((minor & (1U << format)) == 0) {
            continue;
        }
        for (const BlockRun &run : runs_within(classes, stretch, format)) {
            if (run.blocks >= MIN_RUN_BLOCKS && run.end - run.begin < stretch.end - stretch.begin) {
                runs.push_back(run);
            }
        }
    }
    const auto same = [](const BlockRun &a, const BlockRun &b) {
        return a.begin == b.begin && a.end == b.end;
    };
    // std::unique drops equal neighbours only, so the sort has to bring equal spans together
    // first. Its key is the same pair that same compares; which of several equal runs stays is
    // left open.
    std::sort(runs.begin(), runs.end(), [](const BlockRun &a, const BlockRun &b) {
        return std::pair(a.begin, a.end) < std::pair(b.begin, b.end);
    });
    runs.erase(std::unique(runs.begin(), runs.end(), same), runs.end());
    return runs;
}
