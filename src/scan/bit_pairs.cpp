#include "scan/bit_pairs.h"

#include <algorithm>
#include <bit>

#include "scan/scan_region.h"

namespace {

// How much less often the bits differ within the pairs than across them, at most, and how many
// bits must differ across pairs to tell: a 1-bit picture of small shapes at even places of its
// bytes leans that way too, but by about half at most.
constexpr double MAX_WITHIN_SHARE = 0.35;
constexpr uint64_t MIN_ACROSS = 64;

struct PairChanges {
    uint64_t within = 0; // bit 2k of a byte differs from bit 2k+1 (counted from its top)
    uint64_t across = 0; // bit 2k+1 differs from bit 2k+2, or the last bit from the next byte's
};

void count_byte(uint8_t byte, uint8_t next, PairChanges &changes) {
    const unsigned differ = static_cast<unsigned>(byte ^ (byte << 1U)) & 0xFFU;
    // differ's bit 7-k is set when bits k and k+1 from the top differ, for k from 0 to 6.
    changes.within += static_cast<unsigned>(std::popcount(differ & 0xAAU));
    changes.across += static_cast<unsigned>(std::popcount(differ & 0x54U));
    changes.across += ((byte ^ (next >> 7U)) & 1U) != 0 ? 1 : 0;
}

} // namespace

bool shows_bit_pairs(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    if (region.format != 0) {
        return false;
    }
    const uint64_t begin = region.offset + (region.bit != 7 ? 1 : 0);
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    PairChanges changes;
    for (uint64_t at = begin; at + 1 < end; ++at) {
        count_byte(bytes[at], bytes[at + 1], changes);
    }
    return changes.across >= MIN_ACROSS &&
           static_cast<double>(changes.within) <
               MAX_WITHIN_SHARE * static_cast<double>(changes.across);
}
