#include "widths/width_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "render/pixel_formats.h"
#include "widths/format_choice.h"
#include "widths/format_evidence.h"

uint64_t region_pixels(size_t length, uint8_t bit, uint16_t format) {
    return pixels_in_bytes(length, bit, format_bits(format));
}

// ---- Candidates ---------------------------------------------------------------------------

// A picture W pixels wide lines up at 2W and 3W too, often as well as at W when its rows
// change slowly: a width is taken for a multiple when a divisor of it lines up nearly as well.
constexpr uint32_t LARGEST_DIVISOR = 8;
constexpr double DIVISOR_SHARE = 0.75;
constexpr double MULTIPLE_PENALTY = 0.5;

// Byte patterns shorter than this (the channels of a pixel, aligned words of machine code)
// repeat without being rows, so strides below it count for less.
constexpr double SHORT_STRIDE_BITS = 64.0;
// The diagonal neighbours count in part: the edges of a small round picture move a pixel or
// two from one row to the next. For the formats narrower than a byte they count for half as
// much, since what a byte to either side gives is taken off the lag itself and not off them,
// so that a byte pattern a pixel off would otherwise come through.
constexpr double NEIGHBOUR_SHARE = 0.25;
constexpr double NARROW_NEIGHBOUR_SHARE = 0.125;

static bool is_peak(const std::vector<double> &values, uint32_t at) {
    return values[at] > 0.0 && values[at] >= values[at - 1] && values[at] >= values[at + 1];
}

// Frames stacked one above the other line up at the frame's height in bytes as well as at
// the rows, and better when the frames are alike. It is told from a row of tiles (bricks,
// glyphs) that repeat within the picture's width by what lies between: a stack's rows grow
// less alike with their distance until the next frame, while tiles side by side are about
// as alike at every distance. The stack's row width then takes the lead.
constexpr uint32_t STACK_MOST_ROWS = 64;
constexpr uint32_t STACK_LEAST_ROWS = 8;
constexpr double STACK_SHARE = 0.4;
constexpr double STACK_VALLEY = 0.2;
constexpr double STACK_NEXT_SHARE = 0.5;
constexpr double STACK_FOLLOWER = 0.9;

static double mean_between(const std::vector<double> &correlation, uint32_t row, uint32_t rows) {
    double sum = 0.0;
    for (uint32_t k = 2; k < rows; ++k) {
        sum += correlation[k * row];
    }
    return sum / (rows - 2);
}

static double stack_factor(const std::vector<double> &correlation, uint32_t width,
                           uint32_t min_width) {
    double factor = 1.0;
    const double own = correlation[width];
    for (uint32_t rows = STACK_LEAST_ROWS; rows <= STACK_MOST_ROWS && width / rows >= min_width;
         ++rows) {
        const uint32_t row = width / rows;
        if (width % rows != 0 || !is_peak(correlation, row) ||
            correlation[row] < STACK_SHARE * own) {
            continue;
        }
        const double floor = std::min(correlation[row], own);
        if (correlation[2 * row] >= STACK_NEXT_SHARE * correlation[row] &&
            mean_between(correlation, row, rows) < STACK_VALLEY * floor) {
            factor = std::min(factor, STACK_FOLLOWER * correlation[row] / own);
        }
    }
    return factor;
}

// Whether width / divisor is a peak that lines up nearly as well as width.
static bool close_part(const std::vector<double> &correlation, uint32_t width, uint32_t divisor,
                       uint32_t min_width) {
    const uint32_t part = width / divisor;
    return width % divisor == 0 && part >= min_width && is_peak(correlation, part) &&
           correlation[part] >= DIVISOR_SHARE * correlation[width];
}

static bool has_close_divisor(const std::vector<double> &correlation, uint32_t width,
                              uint32_t min_width) {
    for (uint32_t divisor = 2; divisor <= LARGEST_DIVISOR; ++divisor) {
        if (close_part(correlation, width, divisor, min_width)) {
            return true;
        }
    }
    return false;
}

// A divisor that is itself a multiple of a smaller one and lines up less well than this width
// is a few tiles of a row of tiles (bricks, glyphs), which line up with one another all
// along the row; it says nothing about the rows. A multiple of the rows lines up less well
// the further apart they are.
static double multiple_factor(const std::vector<double> &correlation, uint32_t width,
                              uint32_t min_width) {
    for (uint32_t divisor = 2; divisor <= LARGEST_DIVISOR; ++divisor) {
        if (!close_part(correlation, width, divisor, min_width)) {
            continue;
        }
        const uint32_t part = width / divisor;
        if (correlation[part] >= correlation[width] ||
            !has_close_divisor(correlation, part, min_width)) {
            return MULTIPLE_PENALTY;
        }
    }
    return stack_factor(correlation, width, min_width);
}

static uint32_t pixels_per_byte(uint16_t format) {
    const uint32_t bits = format_bits(format);
    return bits < 8 ? 8 / bits : 1;
}

// For the formats narrower than a byte, how much better the steps line up at a lag than one
// byte to either side: data with a byte-sized pattern (text, machine code) read in such a
// format line up at every multiple of a byte alike and so gain nothing, while a picture's rows
// line up at their width and much less a byte off. The wider formats take the correlation
// as it is. Both add their diagonal neighbours' share, a pixel to either side.
static std::vector<double> row_likeness(const std::vector<double> &correlation, uint32_t reach,
                                        uint32_t widest) {
    std::vector<double> likeness(widest + 1, 0.0);
    const double share = reach == 1 ? NEIGHBOUR_SHARE : NARROW_NEIGHBOUR_SHARE;
    for (uint32_t lag = 1; lag <= widest; ++lag) {
        const double diagonal = share * (correlation[lag - 1] + correlation[lag + 1]);
        if (reach == 1) {
            likeness[lag] = correlation[lag] + diagonal;
            continue;
        }
        const double after = correlation[lag + reach];
        const double before = lag > reach ? correlation[lag - reach] : after;
        const double beside = std::max(0.0, 0.5 * (before + after));
        likeness[lag] = correlation[lag] + diagonal - beside;
    }
    return likeness;
}

static double stride_factor(uint16_t format, uint32_t width) {
    const double stride_bits = static_cast<double>(width) * format_bits(format);
    return stride_bits >= SHORT_STRIDE_BITS ? 1.0 : std::sqrt(stride_bits / SHORT_STRIDE_BITS);
}

// Formats whose reading is rougher than the steadiest one lose this factor for every unit of
// the difference, so that of the formats whose rows line up at the same stride the one that
// reads the picture as a picture comes first. The code lengths of the format choice tell most
// of that now, and a heavier weight here would outvote them on small pictures.
constexpr double ROUGHNESS_WEIGHT = 30.0;

// One considered format: its region's size in pixels, the widths it can show and its
// evidence.
struct FormatReading {
    uint16_t format;
    uint32_t narrowest, widest;
    FormatEvidence evidence;
};

// Widths above this are not considered: the blocks of the FFT, twice the largest width, and
// its buffers (tens of MiB) stay bounded whatever --max says.
constexpr uint64_t WIDTH_LARGEST = (1U << 20) - 16;

static bool read_format(const WidthQuery &query, uint16_t format, FormatReading &reading) {
    const uint64_t pixels = region_pixels(query.length, query.bit, format);
    const uint32_t narrowest = std::max<uint32_t>(query.min_width, 1);
    if (pixels < 2ULL * narrowest || narrowest > query.max_width) {
        return false;
    }
    const auto widest =
        static_cast<uint32_t>(std::min<uint64_t>({query.max_width, pixels / 2, WIDTH_LARGEST}));
    reading = FormatReading{format, narrowest, widest,
                            read_evidence({query.bytes, query.length, query.bit}, format, pixels,
                                          widest + pixels_per_byte(format) + 1)};
    return true;
}

// The likeness adds up several correlations and can pass 1 on clean pictures; the score
// keeps their order within 0 to 1 instead of cutting them all to 1.
static double score_of(double evidence) {
    return 1.0 - std::exp(-evidence);
}

static double width_score(const FormatReading &reading, const std::vector<double> &likeness,
                          uint32_t width, double format_factor) {
    const double evidence = likeness[width] * multiple_factor(likeness, width, reading.narrowest) *
                            stride_factor(reading.format, width) * format_factor;
    return score_of(std::max(0.0, evidence));
}

// ---- Related readings ----------------------------------------------------------------------
// The bytes alone often cannot tell apart two readings of one picture: the frames of a strip
// side by side line up at the frame's width as well as at the strip's row, and win when they
// are more alike than the rows; frames stacked one above the other line up at the frame's
// size better than at the rows; a texture whose content runs diagonally lines up a pixel to
// the side of its width better than at it. So the place after a format's best width goes to
// the one related reading its correlation singles out, whatever its score within reason, the
// first found of: a multiple standing out as a strip's row, the neighbour a pixel to the side,
// a multiple whose diagonal neighbours line up best, the divisor that scores best.

// A multiple is a strip's row when it lines up better than the multiples beside it by this
// share of the best width's likeness: the rows of a picture line up less well the further
// apart they are, not better at one distance.
constexpr double STRIP_STANDOUT = 0.1;
// The neighbour a pixel to one side of the best width is offered when it lines up at all and
// its correlation exceeds the other side's by this share of the best width's: the content
// runs diagonally, where smooth content lines up about alike on either side.
constexpr double DIAGONAL_SKEW = 0.4;
// A multiple is also a strip's row when its diagonal neighbours line up this much better than
// the best width's, and best of all the multiples: a pixel one row down and one to the side
// is like the pixel below, while the next frame's pixel a pixel to the side is not.
constexpr double STRIP_DIAGONAL_GAIN = 1.1;
// Last, a divisor that scores at least this share of the best width's: the rows of a stack of
// frames that line up better than the rows, or the tiles of a row of tiles.
constexpr double STACK_ROW_SHARE = 0.1;
// A multiple or neighbour singled out so must still score this share of the best width, else
// the next kind is looked for: one that lines up far less well is the data's own pattern (a
// small icon's neighbour a pixel off, a multiple a prime number of a font's glyphs), and the
// place is better left to a reading of its own. The neighbour's likeness holds a quarter of
// the best width's correlation as its diagonal share whatever the data, so it needs more.
constexpr double RELATED_MULTIPLE_SHARE = 0.22;
constexpr double RELATED_NEIGHBOUR_SHARE = 0.3;

static uint32_t standing_multiple(const std::vector<double> &likeness, uint32_t width,
                                  uint32_t widest) {
    uint32_t found = 0;
    double most = STRIP_STANDOUT * likeness[width];
    for (uint64_t row = 2ULL * width; row + width <= widest; row += width) {
        const auto at = static_cast<uint32_t>(row);
        const double standout = likeness[at] - std::max(likeness[at - width], likeness[at + width]);
        if (is_peak(likeness, at) && standout > most) {
            most = standout;
            found = at;
        }
    }
    return found;
}

static double diagonal_sum(const std::vector<double> &correlation, uint32_t lag) {
    return correlation[lag - 1] + correlation[lag + 1];
}

static uint32_t diagonal_multiple(const FormatReading &reading, const std::vector<double> &likeness,
                                  uint32_t width) {
    const std::vector<double> &correlation = reading.evidence.correlation;
    uint32_t found = 0;
    double most = STRIP_DIAGONAL_GAIN * diagonal_sum(correlation, width);
    if (most <= 0.0) {
        return 0;
    }
    for (uint64_t row = 2ULL * width; row <= reading.widest; row += width) {
        const auto at = static_cast<uint32_t>(row);
        if (is_peak(likeness, at) && diagonal_sum(correlation, at) > most) {
            most = diagonal_sum(correlation, at);
            found = at;
        }
    }
    return found;
}

static uint32_t diagonal_neighbour(const FormatReading &reading,
                                   const std::vector<double> &likeness, uint32_t width) {
    const std::vector<double> &correlation = reading.evidence.correlation;
    const bool after = correlation[width + 1] > correlation[width - 1];
    const uint32_t near = after ? width + 1 : width - 1;
    const uint32_t far = after ? width - 1 : width + 1;
    if (near < reading.narrowest || near > reading.widest || likeness[near] <= 0.0) {
        return 0;
    }
    const bool skewed = correlation[near] - correlation[far] >= DIAGONAL_SKEW * correlation[width];
    return correlation[width] > 0.0 && skewed ? near : 0;
}

static uint32_t stack_row(const FormatReading &reading, const std::vector<double> &likeness,
                          const WidthCandidate &best, double format_factor) {
    uint32_t found = 0;
    double most = STACK_ROW_SHARE * best.score;
    for (uint32_t parts = 2; best.width / parts >= reading.narrowest; ++parts) {
        const uint32_t part = best.width / parts;
        if (best.width % parts != 0 || !is_peak(likeness, part)) {
            continue;
        }
        const double score = width_score(reading, likeness, part, format_factor);
        if (score > most) {
            most = score;
            found = part;
        }
    }
    return found;
}

// A strip's row also stands out among the multiples of its frame's width by its diagonal
// neighbours, from the multiples beside it: a pixel one row down and one to the side is like
// the pixel below, while one frame further along the row below it is not. That holds where the
// row's own correlation does not stand out (frames alike every few frames, which line up at
// that many frames as well as the rows do), so such a multiple, four frames or more and by
// this share of the best width's diagonal neighbours, is offered after the related reading.
constexpr double ROW_DIAGONAL_STANDOUT = 0.2;
constexpr uint32_t ROW_LEAST_FRAMES = 4;

static uint32_t diagonal_standout_row(const FormatReading &reading, uint32_t width) {
    const std::vector<double> &correlation = reading.evidence.correlation;
    double most = ROW_DIAGONAL_STANDOUT * diagonal_sum(correlation, width);
    if (most <= 0.0) {
        return 0;
    }
    uint32_t found = 0;
    for (uint64_t row = static_cast<uint64_t>(ROW_LEAST_FRAMES) * width;
         row + width <= reading.widest; row += width) {
        const auto at = static_cast<uint32_t>(row);
        const double beside =
            std::max(diagonal_sum(correlation, at - width), diagonal_sum(correlation, at + width));
        if (diagonal_sum(correlation, at) - beside > most) {
            most = diagonal_sum(correlation, at) - beside;
            found = at;
        }
    }
    return found;
}

// An isolated speck, a pixel unlike both its neighbours, makes a step up and a step down,
// whose correlation a pixel to the side is minus half that at the lag itself. When both
// neighbours of the best width lie that low, below this share of it, what lines up there is
// specks and thin strokes, exactly; in such content running diagonally the bytes line up a
// pixel to the side of the width, and nothing tells which side, the correlation being as low
// on both. So when no related reading is singled out, both neighbours take the places after
// the best (the neighbour that lines up better first).
constexpr double SPECK_SIDE = -0.3;

static bool specks_line_up(const FormatReading &reading, uint32_t width) {
    const std::vector<double> &correlation = reading.evidence.correlation;
    if (width <= reading.narrowest || width >= reading.widest || correlation[width] <= 0.0) {
        return false;
    }
    const double side = SPECK_SIDE * correlation[width];
    return correlation[width - 1] <= side && correlation[width + 1] <= side;
}

// A related reading found by its correlation, and the share of the best width's score it needs.
struct RelatedFind {
    uint32_t width;
    double least_share;
};

static uint32_t related_width(const FormatReading &reading, const std::vector<double> &likeness,
                              const WidthCandidate &best, double format_factor) {
    const RelatedFind found[] = {
        {standing_multiple(likeness, best.width, reading.widest), RELATED_MULTIPLE_SHARE},
        {diagonal_neighbour(reading, likeness, best.width), RELATED_NEIGHBOUR_SHARE},
        {diagonal_multiple(reading, likeness, best.width), RELATED_MULTIPLE_SHARE}};
    for (const RelatedFind &one : found) {
        if (one.width != 0 && width_score(reading, likeness, one.width, format_factor) >=
                                  one.least_share * best.score) {
            return one.width;
        }
    }
    return stack_row(reading, likeness, best, format_factor);
}

static bool lower_score(const WidthCandidate &a, const WidthCandidate &b) {
    return a.score < b.score;
}

// Candidates of one format from first on; the related reading of the best of them joins
// related.
static void add_related(const FormatReading &reading, const std::vector<double> &likeness,
                        double format_factor, const std::vector<WidthCandidate> &candidates,
                        size_t first, std::vector<WidthCandidate> &related) {
    if (first == candidates.size()) {
        return;
    }
    const auto best = std::max_element(candidates.begin() + static_cast<ptrdiff_t>(first),
                                       candidates.end(), lower_score);
    const auto add = [&](uint32_t width) {
        related.push_back(
            {reading.format, width, width_score(reading, likeness, width, format_factor)});
    };
    if (const uint32_t width = related_width(reading, likeness, *best, format_factor)) {
        add(width);
        const uint32_t row = diagonal_standout_row(reading, best->width);
        if (row != 0 && row != width &&
            width_score(reading, likeness, row, format_factor) >=
                RELATED_MULTIPLE_SHARE * best->score) {
            add(row);
        }
    } else if (specks_line_up(reading, best->width)) {
        const uint32_t width = best->width;
        const bool after_first = likeness[width + 1] >= likeness[width - 1];
        add(after_first ? width + 1 : width - 1);
        add(after_first ? width - 1 : width + 1);
    }
}

// The score of the format's best width from first on, before the weighing of formats.
static double own_best_score(const FormatReading &reading, const std::vector<double> &likeness,
                             const std::vector<WidthCandidate> &candidates, size_t first) {
    if (first == candidates.size()) {
        return 0.0;
    }
    const auto best = std::max_element(candidates.begin() + static_cast<ptrdiff_t>(first),
                                       candidates.end(), lower_score);
    return width_score(reading, likeness, best->width, 1.0);
}

static void add_peaks(const FormatReading &reading, const std::vector<double> &likeness,
                      double format_factor, std::vector<WidthCandidate> &candidates) {
    for (uint32_t width = reading.narrowest; width <= reading.widest; ++width) {
        if (is_peak(likeness, width)) {
            candidates.push_back(
                {reading.format, width, width_score(reading, likeness, width, format_factor)});
        }
    }
}

// ---- The best width's own pattern ----------------------------------------------------------
// Data whose rows are short records (a table of machine code's 24-byte entries) line up at
// every multiple of the record and, less, at the lags a few pixels beside them, so the other
// widths' likeness holds the record's pattern too: the multiples of the record and their
// neighbours fill the list before the rows of a picture beside the table. So the widths other
// than the format's best are scored by their likeness less what the best width's own lag
// explains there, the likeness a best width to either side (where positive); the related
// reading is found in the likeness as it was. That is done in the formats of a byte and more
// whatever the best width, and in the narrower ones when it is a stride of whole 16-bit words,
// as the records of machine code are: a byte to either side is taken off there already, and a
// stride inside a byte or of an odd byte is no record's.
constexpr unsigned RECORD_LEAST_BITS = 8;
constexpr unsigned RECORD_WORD_BITS = 16;

static bool is_record_width(uint16_t format, uint32_t width) {
    const uint64_t stride_bits = static_cast<uint64_t>(width) * format_bits(format);
    return format_bits(format) >= RECORD_LEAST_BITS || stride_bits % RECORD_WORD_BITS == 0;
}

static std::vector<double> less_record(const std::vector<double> &likeness, uint32_t record) {
    std::vector<double> less(likeness.size(), 0.0);
    for (size_t lag = 1; lag < likeness.size(); ++lag) {
        const bool has_after = lag + record < likeness.size();
        const double after = has_after ? likeness[lag + record] : 0.0;
        const double before = lag > record ? likeness[lag - record] : after;
        const double beside = has_after ? 0.5 * (before + after) : before;
        less[lag] = likeness[lag] - std::max(0.0, beside);
    }
    less[record] = likeness[record];
    return less;
}

// The format's candidates from first on, the best of them kept, the others found again in the
// likeness less the best width's own pattern, which is returned.
static std::vector<double>
rescore_less_record(const FormatReading &reading, const std::vector<double> &likeness,
                    double format_factor, std::vector<WidthCandidate> &candidates, size_t first) {
    const WidthCandidate best = *std::max_element(
        candidates.begin() + static_cast<ptrdiff_t>(first), candidates.end(), lower_score);
    candidates.resize(first);
    candidates.push_back(best);
    std::vector<double> less = less_record(likeness, best.width);
    std::vector<WidthCandidate> found;
    add_peaks(reading, less, format_factor, found);
    for (WidthCandidate &one : found) {
        // Its divisors no longer charge it as a multiple there, but it stays below the best.
        if (one.width != best.width) {
            one.score = std::min(one.score, best.score);
            candidates.push_back(one);
        }
    }
    return less;
}

// ---- A table's records -------------------------------------------------------------------
// A table of short records (machine code's 24-byte entries) lines up at every multiple of its
// record about as well as at the record itself, however far apart: one record is as like the
// next as one a dozen further on. A picture's rows grow less alike with their distance, and a
// narrow one's eight rows further most of all (an icon 16 to 48 pixels wide lines up there at
// most at 0.7 of its rows, mostly at a third). So when a format's best width is a record's
// stride (as the best width's own pattern takes it: in the formats narrower than a byte, whole
// 16-bit words) of at least TABLE_SHORTEST_BYTES, the size of machine code's records (shorter
// ones are mostly runs of 8-byte words, a strip's frames or a small screenshot's rows, whose
// plain parts line up as well eight rows on; what is left of them once taken off lines up as
// rows that are not there, or tips the choice of format), and of at most TABLE_LONGEST_BYTES, whose
// multiples up to TABLE_MULTIPLES times line up
// on average at TABLE_FLATNESS of it or more, it is taken for a table's record, not a picture's
// rows: the record loses what its multiples line up to, the other widths what its lag explains
// there, and the format's widths are found again (the rows of a picture beside the table come
// first). Not when a multiple of it stands out by its diagonal neighbours as a strip's row: a
// strip's frames are as alike as a table's records, and the related readings offer its row.
constexpr uint64_t TABLE_LONGEST_BYTES = 64;
constexpr uint32_t TABLE_MULTIPLES = 8;
constexpr double TABLE_FLATNESS = 0.8;
constexpr uint64_t TABLE_SHORTEST_BYTES = 24;

static double multiples_mean(const std::vector<double> &likeness, uint32_t width) {
    double sum = 0.0;
    for (uint32_t k = 2; k <= TABLE_MULTIPLES; ++k) {
        sum += likeness[static_cast<size_t>(k) * width];
    }
    return sum / (TABLE_MULTIPLES - 1);
}

static bool is_table_record(const FormatReading &reading, const std::vector<double> &likeness,
                            uint32_t width) {
    const uint64_t stride_bits = static_cast<uint64_t>(width) * format_bits(reading.format);
    if (!is_record_width(reading.format, width) || stride_bits > 8 * TABLE_LONGEST_BYTES ||
        stride_bits < 8 * TABLE_SHORTEST_BYTES ||
        static_cast<uint64_t>(TABLE_MULTIPLES) * width > reading.widest || likeness[width] <= 0.0) {
        return false;
    }
    return multiples_mean(likeness, width) >= TABLE_FLATNESS * likeness[width] &&
           diagonal_standout_row(reading, width) == 0;
}

// The format's best width when it is a table's record, else 0.
static uint32_t table_record(const FormatReading &reading, const std::vector<double> &likeness,
                             const std::vector<WidthCandidate> &candidates, size_t first) {
    const uint32_t best = std::max_element(candidates.begin() + static_cast<ptrdiff_t>(first),
                                           candidates.end(), lower_score)
                              ->width;
    return is_table_record(reading, likeness, best) ? best : 0;
}

// The format's candidates from first on found again in the likeness less the table's record,
// which is returned.
static std::vector<double> rescore_less_table(const FormatReading &reading,
                                              const std::vector<double> &likeness, uint32_t record,
                                              double format_factor,
                                              std::vector<WidthCandidate> &candidates,
                                              size_t first) {
    std::vector<double> less = less_record(likeness, record);
    less[record] = std::max(0.0, likeness[record] - multiples_mean(likeness, record));
    candidates.resize(first);
    add_peaks(reading, less, format_factor, candidates);
    return less;
}

// What a format's candidates are compared with in the list: its likeness (less the best
// width's own pattern where that was taken off), and the score of its best width before the
// weighing of formats.
struct FormatLikeness {
    std::vector<double> likeness;
    double own_best;
};

static FormatLikeness add_candidates(const FormatReading &reading, double steadiest,
                                     std::vector<WidthCandidate> &candidates,
                                     std::vector<WidthCandidate> &related) {
    FormatLikeness out{row_likeness(reading.evidence.correlation, pixels_per_byte(reading.format),
                                    reading.widest + 1),
                       0.0};
    const double format_factor =
        std::exp(ROUGHNESS_WEIGHT * (steadiest - reading.evidence.roughness));
    const size_t first = candidates.size();
    add_peaks(reading, out.likeness, format_factor, candidates);
    if (first == candidates.size()) {
        return out;
    }
    if (const uint32_t record = table_record(reading, out.likeness, candidates, first)) {
        out.likeness =
            rescore_less_table(reading, out.likeness, record, format_factor, candidates, first);
        if (first == candidates.size()) {
            return out;
        }
    }
    add_related(reading, out.likeness, format_factor, candidates, first, related);
    out.own_best = own_best_score(reading, out.likeness, candidates, first);
    const auto best = std::max_element(candidates.begin() + static_cast<ptrdiff_t>(first),
                                       candidates.end(), lower_score);
    if (is_record_width(reading.format, best->width)) {
        out.likeness = rescore_less_record(reading, out.likeness, format_factor, candidates, first);
    }
    return out;
}

// Weighing the formats orders them but takes every score down, the first one's too; scaled
// alike, the list keeps its order and its first score says how well that reading lines up.
static void restore_first_score(std::vector<WidthCandidate> &ranked, double own_score) {
    if (ranked.empty() || ranked[0].score <= 0 || own_score <= ranked[0].score) {
        return;
    }
    const double scale = own_score / ranked[0].score;
    for (WidthCandidate &candidate : ranked) {
        candidate.score = std::min(1.0, candidate.score * scale);
    }
}

// ---- Pixels of several bytes ---------------------------------------------------------------
// The bytes of pixels of three or four bytes change differently by their place in the pixel:
// a gray picture stored as 24-bit RGB has no changes inside its pixels at all, the fourth
// byte of 32-bit pixels is mostly constant. Read a byte at a time such data still look smooth
// (a gray picture three times as wide), so the narrow readings are charged with how unevenly
// the changes fall on the byte places. What is counted is whether a byte differs from the one
// before, not by how much: random filler then weighs no more than a picture's own changes,
// which are small but many.
constexpr double PIXEL_PLACE_WEIGHT = 0.6;

// Places of three bytes (and of two and four, with weights of their own): the unevenness
// is taken against the spread that places of data without such pixels show by chance (the
// square root of the count), so that a picture of a third of the region still tells, and
// only a clear excess charges the full weight.
constexpr double THREE_PLACE_WEIGHT = 0.3;
constexpr double TWO_PLACE_WEIGHT = 0.3;
constexpr double FOUR_PLACE_WEIGHT = 0.15;
constexpr double PLACE_SPREADS = 10.0;

// The byte changes counted by their place modulo 2, 3 and 4, in one pass.
struct PlaceSums {
    double two[2], three[3], four[4];
};

static PlaceSums place_sums(const WidthQuery &query) {
    uint64_t two[2] = {0, 0};
    uint64_t three[3] = {0, 0, 0};
    uint64_t four[4] = {0, 0, 0, 0};
    unsigned place_three = 1;
    for (size_t i = 1; i < query.length; ++i) {
        const uint64_t changed = query.bytes[i] != query.bytes[i - 1] ? 1 : 0;
        two[i & 1U] += changed;
        four[i & 3U] += changed;
        three[place_three] += changed;
        place_three = place_three == 2 ? 0 : place_three + 1;
    }
    PlaceSums sums{};
    std::copy(two, two + 2, sums.two);
    std::copy(three, three + 3, sums.three);
    std::copy(four, four + 4, sums.four);
    return sums;
}

struct PlaceSpread {
    double mean, least;
};

static PlaceSpread place_spread(const double *sums, unsigned places) {
    PlaceSpread spread{0.0, sums[0]};
    for (unsigned place = 0; place < places; ++place) {
        spread.mean += sums[place] / places;
        spread.least = std::min(spread.least, sums[place]);
    }
    return spread;
}

// 0 for even places, up to 1 when the quietest place has no changes.
static double unevenness(const double *sums, unsigned places) {
    const PlaceSpread spread = place_spread(sums, places);
    return spread.mean > 0.0 ? 1.0 - spread.least / spread.mean : 0.0;
}

// How many chance spreads the quietest place falls short of the mean, as a share of
// PLACE_SPREADS, at most 1.
static double significant_unevenness(const double *sums, unsigned places) {
    const PlaceSpread spread = place_spread(sums, places);
    if (spread.mean <= 0.0) {
        return 0.0;
    }
    return std::min(1.0, (spread.mean - spread.least) / std::sqrt(spread.mean) / PLACE_SPREADS);
}

// The charge for the readings of a byte or less: the unevenness over places of three bytes,
// and over four beyond what places of two explain, both as a share of the region and against
// chance; and the unevenness over places of two against chance (the high byte of 16-bit
// pixels changes less often than the low one).
static double pixel_place_charge(const WidthQuery &query) {
    const PlaceSums sums = place_sums(query);
    const double two = unevenness(sums.two, 2);
    const double four = unevenness(sums.four, 4);
    const double two_chance = significant_unevenness(sums.two, 2);
    const double four_chance = significant_unevenness(sums.four, 4);
    return std::max({THREE_PLACE_WEIGHT * significant_unevenness(sums.three, 3),
                     PIXEL_PLACE_WEIGHT * std::max(0.0, four - two), TWO_PLACE_WEIGHT * two_chance,
                     FOUR_PLACE_WEIGHT * std::max(0.0, four_chance - two_chance)});
}

// A multiple of a width listed above it in the same format says nothing new (that picture
// lines up there too), so the list leaves it out and keeps its places for widths that
// differ; unless it is four or more times that width and scores above the multiples beside
// it, as the rows of a strip of frames do when the listed width is a frame's.
constexpr uint32_t MULTIPLE_LEFT_OUT = 3;

// The score of every candidate by its format and width.
using ScoreIndex = std::unordered_map<uint64_t, double>;

static uint64_t score_key(uint16_t format, uint64_t width) {
    return static_cast<uint64_t>(format) << 40U | width;
}

static ScoreIndex index_scores(const std::vector<WidthCandidate> &ranked) {
    ScoreIndex index;
    index.reserve(ranked.size());
    for (const WidthCandidate &candidate : ranked) {
        index.emplace(score_key(candidate.format, candidate.width), candidate.score);
    }
    return index;
}

static double score_at(const ScoreIndex &scores, uint16_t format, uint64_t width) {
    const auto found = scores.find(score_key(format, width));
    return found == scores.end() ? 0.0 : found->second;
}

// How every format's rows line up at each width, before the width is taken for a multiple.
using LikenessByFormat = std::vector<std::vector<double>>;

static double likeness_at(const LikenessByFormat &likeness, uint16_t format, uint64_t width) {
    const std::vector<double> &of = likeness[format];
    return width < of.size() ? of[width] : 0.0;
}

static bool is_listed(const std::vector<WidthCandidate> &listed, const WidthCandidate &candidate) {
    return std::any_of(listed.begin(), listed.end(), [&](const WidthCandidate &one) {
        return one.format == candidate.format && one.width == candidate.width;
    });
}

// What the list compares a multiple with: every candidate's score, and every format's likeness.
struct ListEvidence {
    ScoreIndex scores;
    const LikenessByFormat &likeness;
};

// Whether a multiple of a listed width stands out from the multiples beside it. Up to
// LARGEST_DIVISOR times the width the scores tell, since all those multiples were taken for
// multiples alike; beyond that a multiple by a prime escapes that charge where the multiples
// beside it are charged for their own parts, so there what they line up to must differ by a
// strip's standout.
static bool stands_out(const ListEvidence &lists, const WidthCandidate &candidate,
                       uint64_t listed_width) {
    const uint16_t format = candidate.format;
    const uint64_t before = candidate.width - listed_width;
    const uint64_t after = candidate.width + listed_width;
    if (candidate.width / listed_width <= LARGEST_DIVISOR) {
        return score_at(lists.scores, format, before) < candidate.score &&
               score_at(lists.scores, format, after) < candidate.score;
    }
    const double beside = std::max(likeness_at(lists.likeness, format, before),
                                   likeness_at(lists.likeness, format, after));
    return likeness_at(lists.likeness, format, candidate.width) - beside >
           STRIP_STANDOUT * likeness_at(lists.likeness, format, listed_width);
}

static bool multiple_of_listed(const ListEvidence &lists, const std::vector<WidthCandidate> &listed,
                               const WidthCandidate &candidate) {
    for (const WidthCandidate &above : listed) {
        if (above.format != candidate.format || candidate.width <= above.width ||
            candidate.width % above.width != 0) {
            continue;
        }
        const uint64_t width = candidate.width;
        if (width / above.width <= MULTIPLE_LEFT_OUT ||
            !stands_out(lists, candidate, above.width)) {
            return true;
        }
    }
    return false;
}

// The related readings of the first listed width's format take the places after it.
static void list_related(const std::vector<WidthCandidate> &related, size_t top,
                         std::vector<WidthCandidate> &listed) {
    const uint16_t format = listed.front().format;
    for (const WidthCandidate &one : related) {
        if (one.format == format && listed.size() < top) {
            listed.push_back(one);
        }
    }
}

static std::vector<WidthCandidate> best_distinct(const std::vector<WidthCandidate> &ranked,
                                                 const std::vector<WidthCandidate> &related,
                                                 const LikenessByFormat &likeness, size_t top) {
    const ListEvidence lists{index_scores(ranked), likeness};
    std::vector<WidthCandidate> listed;
    listed.reserve(std::min(top, ranked.size() + 1));
    for (const WidthCandidate &candidate : ranked) {
        if (listed.size() >= top) {
            break;
        }
        if (!is_listed(listed, candidate) && !multiple_of_listed(lists, listed, candidate)) {
            listed.push_back(candidate);
            if (listed.size() == 1 && top > 1) {
                list_related(related, top, listed);
            }
        }
    }
    return listed;
}

// Of several formats, each one's candidates (and related reading) are weighed by how its
// reading at its best width compares with the others'.
static void weigh_formats(const WidthQuery &query, std::vector<WidthCandidate> &candidates,
                          std::vector<WidthCandidate> &related) {
    std::vector<FormatBest> best;
    std::vector<double> best_score;
    std::vector<size_t> entry_of(FORMAT_COUNT, FORMAT_COUNT);
    for (const WidthCandidate &candidate : candidates) {
        size_t &entry = entry_of[candidate.format];
        if (entry == FORMAT_COUNT) {
            entry = best.size();
            best.push_back({candidate.format, candidate.width});
            best_score.push_back(candidate.score);
        } else if (candidate.score > best_score[entry]) {
            best[entry].width = candidate.width;
            best_score[entry] = candidate.score;
        }
    }
    const std::vector<double> factors = format_factors(query, best);
    for (std::vector<WidthCandidate> *weighed : {&candidates, &related}) {
        for (WidthCandidate &candidate : *weighed) {
            candidate.score *= factors[entry_of[candidate.format]];
        }
    }
}

std::vector<WidthCandidate> rank_widths(const WidthQuery &query) {
    std::vector<FormatReading> readings;
    double steadiest = 1e9;
    const bool several = (query.format_mask & (query.format_mask - 1)) != 0;
    const double narrow_charge = several ? pixel_place_charge(query) : 0.0;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        FormatReading reading;
        if (((query.format_mask >> format) & 1U) != 0 && read_format(query, format, reading)) {
            if (format_bits(format) <= 8) {
                reading.evidence.roughness += narrow_charge;
            }
            steadiest = std::min(steadiest, reading.evidence.roughness);
            readings.push_back(std::move(reading));
        }
    }
    std::vector<WidthCandidate> candidates;
    std::vector<WidthCandidate> related;
    LikenessByFormat likeness(FORMAT_COUNT);
    std::array<double, FORMAT_COUNT> own_best{};
    for (FormatReading &reading : readings) {
        FormatLikeness found = add_candidates(reading, steadiest, candidates, related);
        likeness[reading.format] = std::move(found.likeness);
        own_best[reading.format] = found.own_best;
        reading.evidence.correlation = {}; // done with, and as large as the likeness
    }
    if (several) {
        weigh_formats(query, candidates, related);
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const WidthCandidate &a, const WidthCandidate &b) { return a.score > b.score; });
    std::vector<WidthCandidate> ranked = best_distinct(candidates, related, likeness, query.top);
    if (several && !ranked.empty()) {
        restore_first_score(ranked, own_best[ranked[0].format]);
    }
    return ranked;
}
