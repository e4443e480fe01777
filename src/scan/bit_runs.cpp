#include "scan/bit_runs.h"

#include <bit>

namespace {

// The 1-bit pictures of real archives change about 1.2 to 2.1 times a mixed byte (text in
// a screenshot the most); tables of small numbers read as bits 2.4 and more.
constexpr double MAX_PICTURE_CHANGES = 2.25;
// A drawing of thin lines: at most this share of its mixed bytes change three times or more,
// at least this share of the changes fall within pairs of bits (four of a byte's seven
// places), and it has this many mixed bytes at least.
constexpr double MAX_BUSY_SHARE = 0.02;
constexpr double MIN_IN_PAIR_SHARE = 0.25;
constexpr uint64_t MIN_MIXED_BYTES = 64;
// The places between the bits of a pair: bits 7 and 6, 5 and 4, 3 and 2, 1 and 0.
constexpr unsigned IN_PAIR_CHANGES = 0x55;

} // namespace

double bit_changes_per_mixed_byte(const uint8_t *bytes, size_t length) {
    uint64_t changes = 0;
    uint64_t mixed = 0;
    for (size_t at = 0; at < length; ++at) {
        const unsigned byte = bytes[at];
        if (byte != 0 && byte != 0xFF) {
            changes += static_cast<unsigned>(std::popcount((byte ^ (byte >> 1)) & 0x7F));
            ++mixed;
        }
    }
    return mixed > 0 ? static_cast<double>(changes) / static_cast<double>(mixed) : 0.0;
}

bool may_be_one_bit_picture(const uint8_t *bytes, size_t length) {
    return bit_changes_per_mixed_byte(bytes, length) <= MAX_PICTURE_CHANGES;
}

bool in_thin_lines(const uint8_t *bytes, size_t length) {
    uint64_t mixed = 0;
    uint64_t busy = 0;
    uint64_t changes = 0;
    uint64_t in_pairs = 0;
    for (size_t at = 0; at < length; ++at) {
        const unsigned byte = bytes[at];
        if (byte == 0 || byte == 0xFF) {
            continue;
        }
        const unsigned places = (byte ^ (byte >> 1)) & 0x7F;
        const auto count = static_cast<unsigned>(std::popcount(places));
        ++mixed;
        busy += count >= 3 ? 1 : 0;
        changes += count;
        in_pairs += static_cast<unsigned>(std::popcount(places & IN_PAIR_CHANGES));
    }
    return mixed >= MIN_MIXED_BYTES &&
           static_cast<double>(busy) <= MAX_BUSY_SHARE * static_cast<double>(mixed) &&
           static_cast<double>(in_pairs) >= MIN_IN_PAIR_SHARE * static_cast<double>(changes);
}
