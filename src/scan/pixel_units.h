// The file read as a run of comparable units of one format: the fields of the formats
// narrower than a byte, the bytes of the gray and true-colour formats (each byte is one
// channel and compares with the same channel of another pixel), the words of the 16-bit ones.
#pragma once

#include <cstddef>
#include <cstdint>

struct UnitStream {
    const uint8_t *bytes; // the first byte of unit 0, whose first field is read from bit 7
    size_t count;         // whole units available from there
    uint16_t format;
    unsigned unit_bits;         // 1, 2, 4, 8 or 16
    unsigned units_per_pixel;   // 1, or 3 and 4 for the true-colour formats
    unsigned fields_log2;       // narrow formats: log2 of the fields per byte
    const uint8_t (*fields)[8]; // narrow formats: the fields of each byte value, in order
    bool rgb565;                // 16-bit: the green channel has 6 bits
};

// The units of format from bytes[0] to bytes[length - 1].
UnitStream unit_stream(const uint8_t *bytes, size_t length, uint16_t format);

struct ScanRegion;

// A region's units in its own format, from its first whole unit (the byte after its first,
// when that starts at a lower bit) to its end or the end of the length bytes.
UnitStream region_units(const uint8_t *bytes, size_t length, const ScanRegion &region);

// The field of unit i of a narrow format.
inline unsigned narrow_field(const UnitStream &stream, size_t i) {
    const size_t per_byte_mask = (size_t{1} << stream.fields_log2) - 1;
    return stream.fields[stream.bytes[i >> stream.fields_log2]][i & per_byte_mask];
}

inline unsigned unit_difference(unsigned a, unsigned b) {
    return a > b ? a - b : b - a;
}

inline unsigned word_distance(const UnitStream &stream, size_t i, size_t j) {
    const unsigned a = stream.bytes[2 * i] | (unsigned{stream.bytes[2 * i + 1]} << 8);
    const unsigned b = stream.bytes[2 * j] | (unsigned{stream.bytes[2 * j + 1]} << 8);
    const unsigned red_shift = stream.rgb565 ? 11 : 10;
    const unsigned green_mask = stream.rgb565 ? 63 : 31;
    return unit_difference((a >> red_shift) & 31, (b >> red_shift) & 31) +
           unit_difference((a >> 5) & green_mask, (b >> 5) & green_mask) +
           unit_difference(a & 31, b & 31);
}

// The kinds of unit, for loops that choose theirs once: fields, channel bytes, 16-bit words.
constexpr unsigned UNIT_FIELD = 0;
constexpr unsigned UNIT_BYTE = 8;
constexpr unsigned UNIT_WORD = 16;

inline unsigned unit_kind(const UnitStream &stream) {
    return stream.unit_bits == 8 ? UNIT_BYTE : (stream.unit_bits == 16 ? UNIT_WORD : UNIT_FIELD);
}

template <unsigned KIND>
inline unsigned unit_distance_of(const UnitStream &stream, size_t i, size_t j) {
    if constexpr (KIND == UNIT_BYTE) {
        return unit_difference(stream.bytes[i], stream.bytes[j]);
    } else if constexpr (KIND == UNIT_WORD) {
        return word_distance(stream, i, j);
    } else {
        return unit_difference(narrow_field(stream, i), narrow_field(stream, j));
    }
}

// Difference of units i and j, in levels of the unit's channels (summed for 16-bit words).
inline unsigned unit_distance(const UnitStream &stream, size_t i, size_t j) {
    switch (stream.unit_bits) {
    case 8:
        return unit_distance_of<UNIT_BYTE>(stream, i, j);
    case 16:
        return unit_distance_of<UNIT_WORD>(stream, i, j);
    default:
        return unit_distance_of<UNIT_FIELD>(stream, i, j);
    }
}

bool channel_byte_is_zero(const UnitStream &stream, size_t i);

template <unsigned KIND> inline bool unit_is_zero_of(const UnitStream &stream, size_t i) {
    if constexpr (KIND == UNIT_BYTE) {
        return stream.bytes[i] == 0 &&
               (stream.units_per_pixel == 1 || channel_byte_is_zero(stream, i));
    } else if constexpr (KIND == UNIT_WORD) {
        return stream.bytes[2 * i] == 0 && stream.bytes[2 * i + 1] == 0;
    } else {
        return narrow_field(stream, i) == 0;
    }
}

// Whether unit i is padding: all its bits 0 (for the channel bytes of 24 and 32 bits, those
// of every byte within a pixel of it).
inline bool unit_is_zero(const UnitStream &stream, size_t i) {
    switch (stream.unit_bits) {
    case 8:
        return unit_is_zero_of<UNIT_BYTE>(stream, i);
    case 16:
        return unit_is_zero_of<UNIT_WORD>(stream, i);
    default:
        return unit_is_zero_of<UNIT_FIELD>(stream, i);
    }
}

// A step for looking at about samples of count units: prime to 2 and 3, so that the places
// looked at fall on every byte of 16-, 24- and 32-bit pixels and every field of a byte, not
// on one channel only.
inline size_t sample_stride(size_t count, size_t samples) {
    const size_t stride = (samples > 0 ? count / samples : count) | 1;
    return stride % 3 == 0 ? stride + 2 : stride;
}

// The largest difference unit_distance can give.
unsigned unit_distance_max(const UnitStream &stream);

// Mean difference of the units from those lag units on, at about samples places (0 when the
// stream is no longer than the lag).
double mean_unit_lag(const UnitStream &stream, size_t lag, size_t samples);
