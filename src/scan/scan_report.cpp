/*
 * Prints the regions for people or for scripts. The table ranks a copy by score and adds to each
 * row the key presses from viewer_keys; the tab-separated form keeps the order it is given.
 * Results of the writes are dropped here, so a failed one shows only in the stream's error state.
 */
#include "scan/scan_report.h"

#include <algorithm>
#include <cinttypes>

#include "cli/cli_values.h"
#include "render/pixel_formats.h"

ViewerKeys viewer_keys(const ScanRegion &region) {
    const unsigned bits = format_bits(region.format);
    ViewerKeys keys{presses_from_start(region.format), 0};
    if (bits < 8) {
        // Each press moves one pixel towards bit 0: a 4-bit region at bit 3 needs (7 - 3) / 4 = 1,
        // a 1-bit one at bit 4 needs 3.
        keys.right_presses = (7U - region.bit) / bits;
    }
    return keys;
}

void print_region_table(std::FILE *out, const std::vector<ScanRegion> &regions) {
    std::vector<ScanRegion> ranked = regions;
    // The sort is stable, so regions of equal score stay in the order given.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const ScanRegion &a, const ScanRegion &b) { return a.score > b.score; });
    (void)std::fprintf(out, "%4s  %12s %3s %10s %6s %6s %5s  %-36s  %s\n", "rank", "offset", "bit",
                       "length", "width", "rows", "score", "format", "viewer: p presses, o, w");
    unsigned rank = 0;
    for (const ScanRegion &region : ranked) {
        const ViewerKeys keys = viewer_keys(region);
        (void)std::fprintf(out,
                           "%4u  %#12" PRIx64 " %3u %10" PRIu64 " %6u %6" PRIu64
                           " %5.2f  %-36s  p x%u, o %#" PRIx64 ", w %u",
                           ++rank, region.offset, unsigned{region.bit}, region.length, region.width,
                           region.rows, region.score, format_names[region.format], keys.p_presses,
                           region.offset, region.width);
        if (keys.right_presses > 0) {
            (void)std::fprintf(out, ", right arrow x%u", keys.right_presses);
        }
        (void)std::fputc('\n', out);
    }
}

// There is no heading line, and the start bit is not printed.
void print_region_tsv(std::FILE *out, const std::vector<ScanRegion> &regions) {
    for (const ScanRegion &region : regions) {
        (void)std::fprintf(out, "%" PRIu64 "\t%" PRIu64 "\t%u\t%u\t%.3f\n", region.offset,
                           region.length, unsigned{region.format}, region.width, region.score);
    }
}
