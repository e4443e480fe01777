#include "scan/bit_runs.h"

#include <bit>

namespace {

// The 1-bit pictures of real archives change about 1.2 to 2.1 times a mixed byte (text in
// a screenshot the most); tables of small numbers read as bits 2.4 and more.
constexpr double MAX_PICTURE_CHANGES = 2.25;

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
