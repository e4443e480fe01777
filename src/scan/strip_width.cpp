#include "scan/strip_width.h"

#include <algorithm>
#include <cstdint>

#include "render/pixel_formats.h"
#include "scan/alike_frames.h"

namespace {

// Places at which the rows some multiple of a row apart are compared.
constexpr size_t LAG_SAMPLES = 2048;
// The rows k apart of a strip match at most this share as well as those k - 1 and k + 1
// apart: a textured picture's rows a few apart match about alike.
constexpr double LAG_DIP = 0.8;
// The share of a piece's bytes that must lie inside the wider region.
constexpr double PIECE_INSIDE = 0.9;
// How much more often than within the tile's rows the strip's rows after them may hold zeros
// and still be its own.
constexpr double MORE_ZEROS_AFTER = 0.05;

double zero_share(const uint8_t *bytes, uint64_t begin, uint64_t end) {
    const uint64_t zeros =
        static_cast<uint64_t>(std::count(bytes + begin, bytes + end, uint8_t{0}));
    return end > begin ? static_cast<double>(zeros) / static_cast<double>(end - begin) : 1.0;
}

// Whether piece is a piece of the strip wide: the same format, a part's width, inside it; and
// the strip's own rows read at the piece's width show the parts (a wide region at a multiple
// of a picture's width is otherwise most often its rows paired, a wrong reading).
bool is_piece_of(const uint8_t *bytes, const ScanRegion &piece, const ScanRegion &wide,
                 size_t min_rows) {
    if (piece.format != wide.format || wide.width <= piece.width || wide.width % piece.width != 0) {
        return false;
    }
    const uint64_t begin = std::max(piece.offset, wide.offset);
    const uint64_t end = std::min(piece.offset + piece.length, wide.offset + wide.length);
    if (end <= begin ||
        static_cast<double>(end - begin) < PIECE_INSIDE * static_cast<double>(piece.length)) {
        return false;
    }
    const UnitStream stream = region_units(bytes, wide.offset + wide.length, wide);
    if (stream.count == 0) {
        return false;
    }
    const size_t row_units = uint64_t{piece.width} * format_bits(piece.format) / stream.unit_bits;
    const size_t ratio = wide.width / piece.width;
    const size_t parts = strip_parts(stream, row_units, ratio, min_rows);
    if (parts > 1) {
        return ratio % parts == 0;
    }
    // Or alike frames, their strip rows where the wide region's rows begin.
    const FrameRows frames = alike_frame_rows(stream, row_units, ratio, min_rows / 2);
    if (frames.parts < 2 || row_units == 0 || ratio % frames.parts != 0) {
        return false;
    }
    const size_t strip_row = frames.parts * row_units;
    const size_t into_row = frames.first_unit % strip_row;
    return std::min(into_row, strip_row - into_row) <= row_units / 2;
}

} // namespace

size_t strip_parts(const UnitStream &stream, size_t row_units, size_t max_parts, size_t min_rows) {
    if (row_units == 0 || min_rows == 0) {
        return 1;
    }
    const size_t most = std::min(max_parts, stream.count / row_units / min_rows);
    if (most < 2) {
        return 1;
    }
    // The lags up to one more than the largest number of parts, for its dip.
    std::vector<double> lags(most + 2, 0);
    for (size_t k = 1; k <= most + 1 && k * row_units < stream.count; ++k) {
        lags[k] = mean_unit_lag(stream, k * row_units, LAG_SAMPLES);
    }
    for (size_t parts = 2; parts <= most; ++parts) {
        if (lags[parts + 1] > 0 &&
            lags[parts] <= LAG_DIP * std::min(lags[parts - 1], lags[parts + 1])) {
            return parts;
        }
    }
    return 1;
}

std::vector<ScanRegion> without_strip_pieces(const uint8_t *bytes,
                                             const std::vector<ScanRegion> &regions,
                                             size_t min_rows) {
    // Sorted by offset, the pieces of a region are those that begin before its end.
    std::vector<size_t> by_offset(regions.size());
    for (size_t k = 0; k < regions.size(); ++k) {
        by_offset[k] = k;
    }
    std::sort(by_offset.begin(), by_offset.end(),
              [&](size_t a, size_t b) { return regions[a].offset < regions[b].offset; });
    const auto end_of = [&](size_t k) {
        return regions[by_offset[k]].offset + regions[by_offset[k]].length;
    };
    std::vector<bool> piece(regions.size(), false);
    for (size_t k = 0; k < by_offset.size(); ++k) {
        const ScanRegion &wide = regions[by_offset[k]];
        // Pieces that begin a little before the strip, then those inside it.
        size_t first = k;
        while (first > 0 && end_of(first - 1) > wide.offset) {
            --first;
        }
        for (size_t j = first;
             j < by_offset.size() && regions[by_offset[j]].offset < wide.offset + wide.length;
             ++j) {
            if (j != k && is_piece_of(bytes, regions[by_offset[j]], wide, min_rows)) {
                piece[by_offset[j]] = true;
            }
        }
    }
    std::vector<ScanRegion> kept;
    for (size_t k = 0; k < regions.size(); ++k) {
        if (!piece[k]) {
            kept.push_back(regions[k]);
        }
    }
    return kept;
}

ScanRegion within_rows_of(ScanRegion wide, const ScanRegion &narrow) {
    const uint64_t row_bits = uint64_t{wide.width} * format_bits(wide.format);
    if (row_bits % 8 != 0) {
        return wide; // rows of whole bytes only, so that the first pixel keeps its bit
    }
    const uint64_t row = row_bits / 8;
    while (wide.rows > 1 && wide.length > row && wide.offset + row / 2 < narrow.offset) {
        wide.offset += row;
        wide.length -= row;
        --wide.rows;
    }
    const uint64_t narrow_end = narrow.offset + narrow.length;
    while (wide.rows > 1 && wide.length > row && wide.offset + wide.length > narrow_end + row / 2) {
        wide.length -= row;
        --wide.rows;
    }
    return wide;
}

ScanRegion within_tile_rows(const uint8_t *bytes, ScanRegion wide, const ScanRegion &narrow) {
    const uint64_t row_bits = uint64_t{wide.width} * format_bits(wide.format);
    const uint64_t narrow_end = narrow.offset + narrow.length;
    const uint64_t wide_end = wide.offset + wide.length;
    const uint64_t within_from = std::max(wide.offset, narrow.offset);
    if (row_bits % 8 != 0 || wide_end <= narrow_end || narrow_end <= within_from) {
        return within_rows_of(wide, narrow);
    }
    const uint64_t row = row_bits / 8;
    const double limit = zero_share(bytes, within_from, narrow_end) + MORE_ZEROS_AFTER;
    ScanRegion to_strip_end = narrow;
    // The strip's rows from the first that within_rows_of would leave out, while each holds
    // zeros no more often than the tile's rows do.
    uint64_t at = wide.offset + (narrow_end - wide.offset) / row * row;
    for (; at + row <= wide_end && zero_share(bytes, at, at + row) <= limit; at += row) {
        to_strip_end.length = at + row - narrow.offset;
    }
    return within_rows_of(wide, to_strip_end);
}
