#include "scan/pixel_edges.h"

#include <algorithm>
#include <array>

#include "scan/scan_region.h"

namespace {

constexpr unsigned MAX_PIXEL_BYTES = 4;
// Edges a region needs, and the concentration of them at one phase that shows its pixels;
// the concentration at every other byte that 4-byte pixels stay below. Gray bytes come to
// about 1 at any size, give or take a few tenths over a few hundred edges; a gray gradient
// that falls a level every three pixels comes to more, and the edges of true colour to 1.6
// to 3 (those of a channel left alone where the others change fall within the pixel).
constexpr uint64_t MIN_EDGES = 200;
constexpr double MIN_CONCENTRATION = 1.5;
constexpr double MAX_PAIR_CONCENTRATION = 1.1;

} // namespace

PixelEdges pixel_edges(const uint8_t *bytes, size_t length, unsigned pixel_bytes) {
    PixelEdges found{0, 0, 0};
    if (pixel_bytes < 2 || pixel_bytes > MAX_PIXEL_BYTES || length <= pixel_bytes + 1) {
        return found;
    }
    std::array<uint64_t, MAX_PIXEL_BYTES> at_phase{};
    bool differed = bytes[pixel_bytes] != bytes[0];
    unsigned phase = 1 % pixel_bytes; // of byte pixel_bytes + 1
    for (size_t i = pixel_bytes + 1; i < length; ++i) {
        const bool differs = bytes[i] != bytes[i - pixel_bytes];
        at_phase[phase] += differs != differed ? 1 : 0;
        differed = differs;
        phase = phase + 1 == pixel_bytes ? 0 : phase + 1;
    }
    const auto last = at_phase.begin() + pixel_bytes;
    const auto most = std::max_element(at_phase.begin(), last);
    for (auto it = at_phase.begin(); it != last; ++it) {
        found.edges += *it;
    }
    if (found.edges > 0) {
        found.concentration =
            static_cast<double>(*most) * pixel_bytes / static_cast<double>(found.edges);
        found.phase = static_cast<unsigned>(most - at_phase.begin());
    }
    return found;
}

bool changes_in_pixels(const uint8_t *bytes, size_t length, const ScanRegion &region,
                       unsigned pixel_bytes, unsigned &phase) {
    phase = 0;
    if (region.offset >= length || region.length < 2 || (pixel_bytes != 3 && pixel_bytes != 4)) {
        return false;
    }
    const uint8_t *first = bytes + region.offset + (region.bit != 7 ? 1 : 0);
    const size_t count = std::min<uint64_t>(region.offset + region.length, length) -
                         static_cast<size_t>(first - bytes);
    const PixelEdges edges = pixel_edges(first, count, pixel_bytes);
    if (edges.edges < MIN_EDGES || edges.concentration < MIN_CONCENTRATION ||
        (pixel_bytes == 4 && pixel_edges(first, count, 2).concentration > MAX_PAIR_CONCENTRATION)) {
        return false;
    }
    phase = edges.phase;
    return true;
}
