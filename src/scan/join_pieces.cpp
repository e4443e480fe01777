#include "scan/join_pieces.h"

#include <algorithm>
#include <vector>

#include "render/pixel_formats.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"
#include "scan/region_filter.h"

namespace {

// Rows looked at beside a region for a piece, and how many times a region is grown so.
constexpr uint64_t PIECE_LOOK_ROWS = 64;
constexpr unsigned MAX_JOINS = 4;
// A piece has this many rows at least, and its rows match one row on as a region's must.
constexpr uint64_t MIN_PIECE_ROWS = 4;
constexpr double MIN_PIECE_SCORE = 0.4;
constexpr double MAX_PIECE_LAG_CONTRAST = 0.9;
// The gap between a piece and the region: a row of zeros at least and at most so many (a
// black band between the rows of a sprite sheet). The piece nearest to it, a row or two from
// it, is joined; so many others farther off are passed over.
constexpr uint64_t MAX_BAND_ROWS = 8;
constexpr uint64_t NEAR_ROWS = 2;
constexpr unsigned MAX_PIECE_TRIES = 3;
// Or the gap is of rows, a row at least and at most so many, whose units match those a row on
// in this share of the difference from those so many pixels either side, or less.
constexpr uint64_t MAX_WEAK_GAP_ROWS = 32;
constexpr double WEAK_GAP_CLEARER = 0.95;
constexpr size_t WEAK_SHIFT_PIXELS = 2;
// The rows just beside the region are looked at first, which spares the refinement of the
// rows further off when they do not match on.
constexpr uint64_t GLANCE_ROWS = 4;

// Bits from the first bit of bytes[0].
struct BitSpan {
    uint64_t first, end;
};

// The piece of the reading's rows within [span.first, span.end) bits, as a span of bits whose
// phase in the rows is that of span.first; false when there is none that matches row on row.
bool piece_within(const uint8_t *bytes, size_t length, const ScanRegion &region, BitSpan span,
                  BitSpan &piece) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const uint64_t base = span.first / 8;
    const uint64_t skip_bits = span.first - base * 8;
    const UnitStream stream = unit_stream(bytes + base, (span.end + 7) / 8 - base, region.format);
    const size_t skip_units = skip_bits / stream.unit_bits;
    const size_t row_units = row_bits / stream.unit_bits;
    const size_t end_units =
        std::min<size_t>(stream.count, (span.end - base * 8) / stream.unit_bits);
    if (end_units <= skip_units) {
        return false;
    }
    const RefinedRegion refined = refine_region(stream, skip_units, end_units, row_units);
    if (refined.unit_count < MIN_PIECE_ROWS * row_units || refined.score < MIN_PIECE_SCORE ||
        refined.lag_contrast > MAX_PIECE_LAG_CONTRAST) {
        return false;
    }
    piece.first = base * 8 + refined.first_unit * stream.unit_bits;
    piece.end = piece.first + refined.unit_count * stream.unit_bits;
    ScanRegion as_region = region;
    as_region.offset = piece.first / 8;
    as_region.bit = static_cast<uint8_t>(7 - piece.first % 8);
    as_region.length = (piece.end + 7) / 8 - as_region.offset;
    if (looks_like_rows_of_data(bytes, length, as_region)) {
        return false;
    }
    return true;
}

// The nearest piece to one end of span: to its end (before set) or its first bit, within a
// row or two; the pieces farther off are passed over, up to a few.
bool nearest_piece(const uint8_t *bytes, size_t length, const ScanRegion &region, BitSpan span,
                   bool before, BitSpan &piece) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const uint64_t near = NEAR_ROWS * row_bits;
    std::vector<BitSpan> passed; // farthest first
    for (unsigned tries = 0; tries < MAX_PIECE_TRIES; ++tries) {
        if (span.end <= span.first + MIN_PIECE_ROWS * row_bits ||
            !piece_within(bytes, length, region, span, piece)) {
            return false;
        }
        if (before ? piece.end + near >= span.end : piece.first <= span.first + near) {
            // A piece passed over that it meets is the same picture's.
            while (!passed.empty() && (before ? passed.back().end + near >= piece.first
                                              : piece.end + near >= passed.back().first)) {
                (before ? piece.first : piece.end) =
                    before ? passed.back().first : passed.back().end;
                passed.pop_back();
            }
            return true;
        }
        passed.push_back(piece);
        if (before) {
            span.first += (piece.end - span.first) / row_bits * row_bits; // the rows' phase kept
        } else {
            span.end = piece.first;
        }
    }
    return false;
}

// Mean difference of units [first, end) from those lag units on.
double mean_lag(const UnitStream &stream, size_t first, size_t end, size_t lag) {
    uint64_t total = 0;
    for (size_t i = first; i < end; ++i) {
        total += unit_distance(stream, i, i + lag);
    }
    return end > first ? static_cast<double>(total) / static_cast<double>(end - first) : 0;
}

// Whether the units of the bits [first, end), first on the region's pixels, match those a row
// on clearly better than those a few pixels either side: the weakly alike rows of a texture
// between two pieces, where data beside a picture matches all alike.
bool rows_match_on(const uint8_t *bytes, size_t length, const ScanRegion &region, uint64_t first,
                   uint64_t end) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const uint64_t base = first / 8;
    const uint64_t last_byte = std::min<uint64_t>(length, (end + row_bits) / 8 + 16);
    if (last_byte <= base) {
        return false;
    }
    const UnitStream stream = unit_stream(bytes + base, last_byte - base, region.format);
    const size_t row_units = row_bits / stream.unit_bits;
    const size_t shift = WEAK_SHIFT_PIXELS * stream.units_per_pixel;
    const size_t from = (first - base * 8) / stream.unit_bits;
    const size_t to = (end - base * 8) / stream.unit_bits;
    if (row_units <= shift || to + row_units + shift > stream.count || to <= from) {
        return false;
    }
    const double on_row = mean_lag(stream, from, to, row_units);
    const double off_row = std::min(mean_lag(stream, from, to, row_units - shift),
                                    mean_lag(stream, from, to, row_units + shift));
    return on_row < WEAK_GAP_CLEARER * off_row;
}

ScanRegion from_bits(const ScanRegion &region, uint64_t first_bit, uint64_t rows, size_t length) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    ScanRegion joined = region;
    joined.offset = first_bit / 8;
    joined.bit = static_cast<uint8_t>(7 - first_bit % 8);
    joined.rows = rows;
    joined.length =
        std::min<uint64_t>((first_bit % 8 + rows * row_bits + 7) / 8, length - joined.offset);
    return joined;
}

} // namespace

ScanRegion with_pieces_joined(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const uint64_t pixel_bits = format_bits(region.format);
    const uint64_t row_bits = uint64_t{region.width} * pixel_bits;
    const uint64_t row_bytes = (row_bits + 7) / 8;
    const uint64_t look = PIECE_LOOK_ROWS * row_bits;
    // Every span and piece starts a whole number of pixels from the region's first bit, which
    // keeps the phase of its words and of the channels of its pixels.
    const uint64_t origin = region.offset * 8 + 7 - region.bit;
    const auto on_pixels = [&](uint64_t bit, bool up) {
        if (bit >= origin) {
            return origin + ((bit - origin) + (up ? pixel_bits - 1 : 0)) / pixel_bits * pixel_bits;
        }
        return origin - ((origin - bit) + (up ? 0 : pixel_bits - 1)) / pixel_bits * pixel_bits;
    };
    const auto is_band = [&](uint64_t zeros) {
        return zeros >= row_bytes && zeros <= MAX_BAND_ROWS * row_bytes;
    };
    uint64_t first_bit = origin;
    uint64_t end_bit = std::min<uint64_t>(origin + region.rows * row_bits, uint64_t{length} * 8);
    for (unsigned join = 0; join < MAX_JOINS; ++join) {
        uint64_t zeros_first = first_bit / 8;
        while (zeros_first > 0 && bytes[zeros_first - 1] == 0) {
            --zeros_first;
        }
        const uint64_t low = on_pixels(first_bit >= look ? first_bit - look : 0, true);
        BitSpan piece{};
        if (!is_band(first_bit / 8 - zeros_first) || zeros_first * 8 <= low ||
            !nearest_piece(bytes, length, region, {low, zeros_first * 8}, true, piece)) {
            break;
        }
        first_bit = on_pixels(piece.first, false);
    }
    for (unsigned join = 0; join < MAX_JOINS; ++join) {
        uint64_t zeros_end = (end_bit + 7) / 8;
        while (zeros_end < length && bytes[zeros_end] == 0) {
            ++zeros_end;
        }
        const uint64_t from = on_pixels(zeros_end * 8, true);
        const uint64_t high = std::min<uint64_t>(uint64_t{length} * 8, from + look);
        BitSpan piece{};
        if (!is_band(zeros_end - (end_bit + 7) / 8) || high <= from ||
            !nearest_piece(bytes, length, region, {from, high}, false, piece)) {
            break;
        }
        end_bit = piece.end;
    }
    // Pieces a few rows off across rows that match one row on, if weakly.
    for (unsigned join = 0; join < MAX_JOINS; ++join) {
        const uint64_t low = on_pixels(first_bit >= look ? first_bit - look : 0, true);
        BitSpan piece{};
        if (low + MIN_PIECE_ROWS * row_bits >= first_bit ||
            !rows_match_on(bytes, length, region,
                           on_pixels(first_bit - GLANCE_ROWS * row_bits, true), first_bit) ||
            !piece_within(bytes, length, region, {low, first_bit}, piece) ||
            piece.end + row_bits > first_bit ||
            piece.end + MAX_WEAK_GAP_ROWS * row_bits < first_bit) {
            break;
        }
        const uint64_t gap_first = on_pixels(piece.end, false);
        if (!rows_match_on(bytes, length, region,
                           gap_first >= row_bits ? gap_first - row_bits : gap_first, first_bit)) {
            break;
        }
        first_bit = on_pixels(piece.first, false);
    }
    for (unsigned join = 0; join < MAX_JOINS; ++join) {
        const uint64_t high = std::min<uint64_t>(uint64_t{length} * 8, end_bit + look);
        BitSpan piece{};
        if (end_bit + MIN_PIECE_ROWS * row_bits >= high ||
            !rows_match_on(bytes, length, region, on_pixels(end_bit - row_bits, true),
                           end_bit + (GLANCE_ROWS - 1) * row_bits) ||
            !piece_within(bytes, length, region, {end_bit, high}, piece) ||
            end_bit + row_bits > piece.first ||
            end_bit + MAX_WEAK_GAP_ROWS * row_bits < piece.first) {
            break;
        }
        if (!rows_match_on(bytes, length, region,
                           on_pixels(end_bit >= row_bits ? end_bit - row_bits : end_bit, false),
                           piece.first)) {
            break;
        }
        end_bit = piece.end;
    }
    if (first_bit == origin && end_bit <= origin + region.rows * row_bits) {
        return region;
    }
    return from_bits(region, first_bit, (end_bit - first_bit + row_bits / 2) / row_bits, length);
}
