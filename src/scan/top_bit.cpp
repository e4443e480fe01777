#include "scan/top_bit.h"

#include <algorithm>
#include <array>

namespace {

// Words out of a hundred at most whose top bit may differ from the rest's.
constexpr uint64_t STRAY_PERCENT = 1;
// The parts the words are looked at in when they are not alike as a whole.
constexpr uint64_t PARTS = 4;

struct TopBits {
    uint64_t set, words;
};

bool alike(const TopBits &bits, bool set) {
    const uint64_t differing = set ? bits.words - bits.set : bits.set;
    return bits.words > 0 && differing * 100 <= bits.words * STRAY_PERCENT;
}

} // namespace

bool words_top_bit_unused(const uint8_t *bytes, size_t length) {
    const uint64_t words = length / 2;
    const uint64_t part_words = words / PARTS;
    TopBits whole{0, words};
    std::array<TopBits, PARTS> parts{};
    for (uint64_t i = 0; i < words; ++i) {
        const unsigned bit = bytes[2 * i + 1] >> 7;
        whole.set += bit;
        if (part_words > 0) {
            TopBits &part = parts[std::min(i / part_words, PARTS - 1)];
            part.set += bit;
            ++part.words;
        }
    }
    if (alike(whole, false) || alike(whole, true)) {
        return true;
    }
    for (const bool set : {false, true}) {
        const auto count = std::count_if(parts.begin(), parts.end(),
                                         [&](const TopBits &part) { return alike(part, set); });
        if (static_cast<uint64_t>(count) + 1 >= PARTS) {
            return true;
        }
    }
    return false;
}
