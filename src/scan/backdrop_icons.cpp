#include "scan/backdrop_icons.h"

#include <algorithm>
#include <cstring>

#include "render/pixel_formats.h"
#include "scan/number_fields.h"
#include "scan/pixel_units.h"
#include "scan/region_filter.h"

namespace {

constexpr uint32_t MIN_WIDTH = 16;
constexpr uint32_t MAX_WIDTH = 48;
constexpr uint64_t MIN_ROWS = 12;
constexpr uint64_t MAX_ROWS = 64;
// The share of the row boundaries within a run of the backdrop, at least, and the rows in a
// row without, at most (an icon's frame that is drawn out to its edge in places).
constexpr double MIN_MARGIN_SHARE = 0.75;
constexpr uint64_t MAX_SKIPPED_ROWS = 2;
// Rows per pixel of width, at least and at most: an icon is about square.
constexpr double MIN_TALLNESS = 0.75;
constexpr double MAX_TALLNESS = 2.0;
// The share of the pixels of the backdrop's colour, at most, and of the rows that hold other
// colours, at least.
constexpr double MAX_BACKDROP_SHARE = 0.9;
constexpr double MIN_BUSY_ROW_SHARE = 0.5;
// How far a pixel differs from the ones beside and above it, on average, as a share of its
// channels' range, at most: data read as pixels differs by a fifth of it or more.
constexpr double MAX_ROUGHNESS = 0.13;
// How much less, at most, pixels differ from the ones above them at the icon's width than at
// a pixel more or less: plain areas of a larger picture read about as smooth at any width.
constexpr double MAX_WIDTH_CONTRAST = 0.9;
// The share of the bytes that are text's, at most: space-padded columns of text line up too.
constexpr double MAX_TEXT_SHARE = 0.9;
// The file is read in windows of this many bytes, overlapping by more than the largest icon.
constexpr uint64_t WINDOW_BYTES = 1 << 18;
constexpr uint64_t WINDOW_OVERLAP = uint64_t{MAX_WIDTH} * 4 * MAX_ROWS;

// The formats looked at, by the bytes of their pixels.
// Those of 4 bits are read a byte at a time: a byte of the backdrop holds two of its pixels.
struct BackdropFormat {
    uint16_t format;
    unsigned pixel_bytes;     // of the units read: pixels, or bytes of 4-bit ones
    uint32_t pixels_per_unit; // 2 for 4-bit pixels
};
constexpr BackdropFormat BACKDROP_FORMATS[] = {{2, 1, 2}, {3, 1, 2}, {4, 1, 1}, {5, 2, 1},
                                               {6, 2, 1}, {7, 3, 1}, {8, 4, 1}};
constexpr unsigned MAX_PIXEL_BYTES = 4;
constexpr uint16_t GRAY_FORMAT = 4;
constexpr uint16_t NIBBLE_FORMATS = (1U << 2) | (1U << 3);
// How much smoother, at least, bytes must read as gray pixels to be taken for those: a
// gray-looking icon in true colour reads a fifth smoother so, a gray picture a third.
constexpr double GRAY_GAIN = 0.78;

struct Candidate {
    ScanRegion region;
    double roughness;
};

// The pixels of a window from one byte on, as numbers (the first byte in the low byte).
struct Pixels {
    const uint8_t *bytes;
    unsigned pixel_bytes;
    std::vector<uint32_t> values;
};

template <unsigned PIXEL_BYTES> void read_values(const uint8_t *bytes, Pixels &pixels) {
    for (size_t i = 0; i < pixels.values.size(); ++i) {
        uint32_t value = 0;
        std::memcpy(&value, bytes + i * PIXEL_BYTES, PIXEL_BYTES);
        pixels.values[i] = value;
    }
}

void read_pixels(const uint8_t *bytes, uint64_t length, unsigned pixel_bytes, Pixels &pixels) {
    pixels.bytes = bytes;
    pixels.pixel_bytes = pixel_bytes;
    pixels.values.resize(length / pixel_bytes);
    switch (pixel_bytes) {
    case 1:
        read_values<1>(bytes, pixels);
        break;
    case 2:
        read_values<2>(bytes, pixels);
        break;
    case 3:
        read_values<3>(bytes, pixels);
        break;
    default:
        read_values<4>(bytes, pixels);
        break;
    }
}

// Mean difference of each pixel from the one before it and the one above it, as a share of
// the channels' range.
double roughness_of(const uint8_t *bytes, uint64_t length, uint16_t format, uint32_t width) {
    const UnitStream stream = unit_stream(bytes, length, format);
    const size_t per_pixel = stream.units_per_pixel;
    const size_t row_units = size_t{width} * per_pixel;
    // The largest difference of a unit: of each channel of a 16-bit word summed.
    const double range = stream.unit_bits == 16 ? (stream.rgb565 ? 125.0 : 93.0)
                                                : static_cast<double>((1U << stream.unit_bits) - 1);
    double sum = 0;
    uint64_t count = 0;
    for (size_t i = row_units; i < stream.count; ++i) {
        if (i % row_units >= per_pixel) {
            sum += unit_distance(stream, i, i - per_pixel);
            ++count;
        }
        sum += unit_distance(stream, i, i - row_units);
        ++count;
    }
    return count > 0 ? sum / (static_cast<double>(count) * range) : 1.0;
}

// Mean difference of each unit from the one a row of width pixels above it.
double vertical_difference(const uint8_t *bytes, uint64_t length, uint16_t format, uint32_t width) {
    const UnitStream stream = unit_stream(bytes, length, format);
    const size_t row_units = size_t{width} * stream.units_per_pixel;
    double sum = 0;
    for (size_t i = row_units; i < stream.count; ++i) {
        sum += unit_distance(stream, i, i - row_units);
    }
    return stream.count > row_units ? sum / static_cast<double>(stream.count - row_units) : 0.0;
}

// How much less the pixels differ from the ones above them at width than at the widths a
// pixel either side: about 1 for bytes that do not line up at width.
double width_contrast(const uint8_t *bytes, uint64_t length, uint16_t format, uint32_t width) {
    const double at = vertical_difference(bytes, length, format, width);
    const double beside = std::min(vertical_difference(bytes, length, format, width - 1),
                                   vertical_difference(bytes, length, format, width + 1));
    return beside > 0 ? at / beside : 1.0;
}

// The share of the bytes that are those of text: printable ASCII, tabs and line ends.
double text_share(const uint8_t *bytes, uint64_t length) {
    uint64_t text = 0;
    for (uint64_t i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        text +=
            (byte >= 0x20 && byte < 0x7f) || byte == '\t' || byte == '\n' || byte == '\r' ? 1 : 0;
    }
    return length > 0 ? static_cast<double>(text) / static_cast<double>(length) : 0.0;
}

// Mean difference of each byte from the one lag bytes before it, of those that are not the
// backdrop's, nor is the one before: its margins would hide how the bytes within vary.
double byte_lag_difference(const uint8_t *bytes, uint64_t length, uint64_t lag, uint8_t backdrop) {
    double sum = 0;
    uint64_t count = 0;
    for (uint64_t i = lag; i < length; ++i) {
        const uint8_t now = bytes[i];
        const uint8_t before = bytes[i - lag];
        if (now != backdrop && before != backdrop) {
            sum += now > before ? now - before : before - now;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Whether the bytes within the backdrop read clearly smoother a few bytes apart than side by
// side: the channels of pixels of several bytes, or the fields of a table, not gray pixels.
bool has_byte_period(const uint8_t *bytes, uint64_t length, uint8_t backdrop) {
    const double beside = byte_lag_difference(bytes, length, 1, backdrop);
    for (uint64_t lag = 2; lag <= MAX_PIXEL_BYTES; ++lag) {
        if (byte_lag_difference(bytes, length, lag, backdrop) < GRAY_GAIN * beside) {
            return true;
        }
    }
    return false;
}

// Whether rows [first, first + rows) of width pixels are an icon on the backdrop colour:
// not too much of it, and most rows hold other colours.
bool holds_icon(const Pixels &pixels, uint64_t first, uint64_t rows, uint32_t width,
                uint32_t backdrop) {
    uint64_t plain = 0;
    uint64_t busy_rows = 0;
    for (uint64_t row = 0; row < rows; ++row) {
        const uint32_t *values = pixels.values.data() + first + row * width;
        const auto in_row = static_cast<uint64_t>(std::count(values, values + width, backdrop));
        plain += in_row;
        busy_rows += in_row < width ? 1 : 0;
    }
    return static_cast<double>(plain) <= MAX_BACKDROP_SHARE * static_cast<double>(rows * width) &&
           static_cast<double>(busy_rows) >= MIN_BUSY_ROW_SHARE * static_cast<double>(rows);
}

bool is_icon_shape(uint64_t rows, uint32_t width) {
    return width >= MIN_WIDTH && width <= MAX_WIDTH && rows >= MIN_ROWS && rows <= MAX_ROWS &&
           static_cast<double>(rows) >= MIN_TALLNESS * width &&
           static_cast<double>(rows) <= MAX_TALLNESS * width;
}

// How rough the bytes read in the format at width pixels, or a negative number when they do
// not read as an icon's pixels in it.
double icon_roughness(const uint8_t *bytes, uint64_t length, const BackdropFormat &entry,
                      uint32_t width) {
    const double roughness = roughness_of(bytes, length, entry.format, width);
    // Bytes that read clearly smoother as gray pixels, each byte one, are a gray picture's;
    // gray pixels that read smoother a few bytes apart are the channels of wider ones.
    const bool other_pixels =
        entry.pixel_bytes > 1
            ? roughness_of(bytes, length, GRAY_FORMAT, width * entry.pixel_bytes) <
                  GRAY_GAIN * roughness
            : has_byte_period(bytes, length, bytes[0]); // its first pixel is the backdrop's
    const bool stands = roughness <= MAX_ROUGHNESS && !other_pixels &&
                        width_contrast(bytes, length, entry.format, width) <= MAX_WIDTH_CONTRAST &&
                        text_share(bytes, length) <= MAX_TEXT_SHARE;
    return stands ? roughness : -1.0;
}

// The readings of rows [first, first + rows) in the formats of pixels of that size.
void add_readings(const Pixels &pixels, uint64_t window_offset, uint64_t first, uint64_t rows,
                  uint32_t width, uint16_t format_mask, std::vector<Candidate> &found) {
    if (rows < MIN_ROWS || rows > MAX_ROWS) {
        return;
    }
    const uint32_t backdrop = pixels.values[first];
    if (backdrop == 0 || !holds_icon(pixels, first, rows, width, backdrop)) {
        return;
    }
    const uint64_t offset = first * pixels.pixel_bytes;
    const uint64_t length = rows * width * pixels.pixel_bytes;
    for (const BackdropFormat &entry : BACKDROP_FORMATS) {
        const uint32_t pixel_width = width * entry.pixels_per_unit;
        if (entry.pixel_bytes != pixels.pixel_bytes || (format_mask & (1U << entry.format)) == 0 ||
            !is_icon_shape(rows, pixel_width)) {
            continue;
        }
        const double roughness = icon_roughness(pixels.bytes + offset, length, entry, pixel_width);
        // Read from the window's own bytes: the data rows and fields the scan's readings are
        // checked for.
        const ScanRegion local{offset, 7, length, entry.format, pixel_width, rows, 0.0};
        const size_t window_length = pixels.values.size() * pixels.pixel_bytes;
        if (roughness >= 0 && !looks_like_rows_of_data(pixels.bytes, window_length, local) &&
            !holds_short_number_fields(pixels.bytes, window_length, local)) {
            found.push_back({{window_offset + offset, 7, length, entry.format, pixel_width, rows,
                              1.0 - roughness},
                             roughness});
        }
    }
}

// Per pixel that repeats the one before, at the width looked at: the first row boundary of
// the run of them, a row apart (across gaps of MAX_SKIPPED_ROWS rows), of its colour that it
// ends, how many of them there are, and whether a later one goes on from it.
struct Chains {
    std::vector<uint32_t> first;
    std::vector<uint16_t> count;
    std::vector<uint8_t> continued;
};

// The runs of rows width pixels wide whose row boundaries, nearly all, lie within a run of
// one colour: rows that end with it followed by rows that begin with it.
void find_at_width(const Pixels &pixels, const std::vector<uint32_t> &repeats, uint32_t width,
                   Chains &chains, uint64_t window_offset, uint16_t format_mask,
                   std::vector<Candidate> &found) {
    const std::vector<uint32_t> &values = pixels.values;
    for (const uint32_t j : repeats) {
        chains.first[j] = j;
        chains.count[j] = 1;
        for (uint64_t step = 1; step <= MAX_SKIPPED_ROWS + 1 && step * width <= j; ++step) {
            const uint64_t before = j - step * width;
            if (chains.count[before] > 0 && values[before] == values[j]) {
                chains.first[j] = chains.first[before];
                chains.count[j] = static_cast<uint16_t>(
                    std::min<unsigned>(chains.count[before] + 1U, MAX_ROWS + 2));
                chains.continued[before] = 1;
                break;
            }
        }
    }
    for (const uint32_t j : repeats) {
        if (chains.continued[j] != 0 || chains.count[j] + 1U < MIN_ROWS) {
            continue;
        }
        // The same run of rows a pixel on, within the same runs of the backdrop, stands for
        // this one: the last of them is read.
        const uint32_t on = j + 1;
        if (on < values.size() && chains.count[on] == chains.count[j] &&
            chains.continued[on] == 0 && values[on] == values[j] &&
            chains.first[on] == chains.first[j] + 1) {
            continue;
        }
        const uint64_t first_boundary = chains.first[j];
        const uint64_t spanned = (j - first_boundary) / width + 1;
        if (static_cast<double>(chains.count[j]) <
            MIN_MARGIN_SHARE * static_cast<double>(spanned)) {
            continue;
        }
        // The row before the first boundary is the icon's when it begins with the colour too,
        // and the row from the last when it ends with it.
        uint64_t first = first_boundary;
        if (first >= width && values[first - width] == values[j]) {
            first -= width;
        }
        uint64_t end = j;
        if (j + width - 1 < values.size() && values[j + width - 1] == values[j]) {
            end = j + width;
        }
        add_readings(pixels, window_offset, first, (end - first) / width, width, format_mask,
                     found);
    }
    for (const uint32_t j : repeats) {
        chains.count[j] = 0;
        chains.continued[j] = 0;
    }
}

void find_in_window(const uint8_t *bytes, ByteSpan window, uint16_t format_mask,
                    std::vector<Candidate> &found) {
    // Reused for every pixel size and byte the pixels start at: find_at_width leaves counts
    // and marks zero.
    const size_t most = window.end - window.begin;
    Chains chains{std::vector<uint32_t>(most), std::vector<uint16_t>(most, 0),
                  std::vector<uint8_t>(most, 0)};
    Pixels pixels{nullptr, 1, {}};
    pixels.values.reserve(most);
    std::vector<uint32_t> repeats;
    for (unsigned pixel_bytes = 1; pixel_bytes <= MAX_PIXEL_BYTES; ++pixel_bytes) {
        const bool wanted =
            std::any_of(std::begin(BACKDROP_FORMATS), std::end(BACKDROP_FORMATS), [&](auto &f) {
                return f.pixel_bytes == pixel_bytes && (format_mask & (1U << f.format)) != 0;
            });
        if (!wanted) {
            continue;
        }
        for (unsigned phase = 0; phase < pixel_bytes && window.begin + phase < window.end;
             ++phase) {
            read_pixels(bytes + window.begin + phase, window.end - window.begin - phase,
                        pixel_bytes, pixels);
            // The pixels that repeat the one before: where a row boundary within a run of
            // the backdrop may lie.
            repeats.clear();
            for (uint32_t j = 1; j < pixels.values.size(); ++j) {
                if (pixels.values[j] == pixels.values[j - 1] && pixels.values[j] != 0) {
                    repeats.push_back(j);
                }
            }
            const uint32_t narrowest =
                pixel_bytes == 1 && (format_mask & NIBBLE_FORMATS) != 0 ? MIN_WIDTH / 2 : MIN_WIDTH;
            for (uint32_t width = narrowest; width <= MAX_WIDTH; ++width) {
                find_at_width(pixels, repeats, width, chains, window.begin + phase, format_mask,
                              found);
            }
        }
    }
}

} // namespace

std::vector<ByteSpan> backdrop_windows(size_t length, const std::vector<ScanRegion> &reported) {
    std::vector<ByteSpan> windows;
    uint64_t at = 0;
    const auto add_gap = [&](uint64_t begin, uint64_t end) {
        for (uint64_t from = begin; from < end; from += WINDOW_BYTES - WINDOW_OVERLAP) {
            const uint64_t to = std::min(end, from + WINDOW_BYTES);
            if (to - from >= MIN_ROWS * MIN_WIDTH) {
                windows.push_back({from, to});
            }
            if (to == end) {
                break;
            }
        }
    };
    for (const ScanRegion &region : reported) {
        if (region.offset > at) {
            add_gap(at, region.offset);
        }
        at = std::max(at, region.offset + region.length);
    }
    if (length > at) {
        add_gap(at, length);
    }
    return windows;
}

std::vector<ScanRegion> backdrop_icons_in(const uint8_t *bytes, ByteSpan window,
                                          uint16_t format_mask) {
    std::vector<Candidate> found;
    find_in_window(bytes, window, format_mask, found);
    // Read in one format at one width, the run of most rows stands: those a few bytes off it
    // read about as smooth, the pixel cut at another byte. Of the readings left, the smoothest.
    std::sort(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) {
        return a.region.length != b.region.length ? a.region.length > b.region.length
                                                  : a.region.offset < b.region.offset;
    });
    std::vector<Candidate> longest;
    for (const Candidate &candidate : found) {
        if (std::none_of(longest.begin(), longest.end(), [&](const Candidate &other) {
                return other.region.format == candidate.region.format &&
                       other.region.width == candidate.region.width &&
                       regions_overlap(other.region, candidate.region);
            })) {
            longest.push_back(candidate);
        }
    }
    std::sort(longest.begin(), longest.end(), [](const Candidate &a, const Candidate &b) {
        if (a.region.length != b.region.length) {
            return a.region.length > b.region.length;
        }
        return a.roughness != b.roughness ? a.roughness < b.roughness
                                          : a.region.offset < b.region.offset;
    });
    std::vector<ScanRegion> kept;
    for (const Candidate &candidate : longest) {
        if (std::none_of(kept.begin(), kept.end(), [&](const ScanRegion &region) {
                return regions_overlap(region, candidate.region);
            })) {
            kept.push_back(candidate.region);
        }
    }
    return kept;
}

std::vector<ScanRegion> without_repeats(std::vector<ScanRegion> icons) {
    std::sort(icons.begin(), icons.end(),
              [](const ScanRegion &a, const ScanRegion &b) { return a.offset < b.offset; });
    std::vector<ScanRegion> kept;
    for (const ScanRegion &icon : icons) {
        if (kept.empty() || !regions_overlap(kept.back(), icon)) {
            kept.push_back(icon);
        } else if (icon.length > kept.back().length) {
            kept.back() = icon;
        }
    }
    return kept;
}
