// Ranks the row widths (and pixel formats) at which a region of bytes lines up as a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct WidthQuery {
    const uint8_t *bytes; // the region examined, from the offset
    size_t length;
    uint8_t bit;                   // start bit (7..0) inside bytes[0], for sub-byte formats
    uint16_t format_mask;          // bit i set: format index i is considered
    uint32_t min_width, max_width; // in pixels
    size_t top;                    // how many candidates to return
};

// score is 0..1, higher is better.
struct WidthCandidate {
    uint16_t format;
    uint32_t width;
    double score;
};

constexpr uint16_t WIDTH_ALL_FORMATS = 0x1FF;

// Best first, except that the second place holds a related reading of the first when its
// correlation singles one out (a strip's row, a stack's rows, a pixel to the side), whatever
// its score (within reason), or both neighbours when specks line up exactly there, and that in the
// formats of a byte and more (or at a stride of whole words) the widths after a format's best are
// scored less what the best width's own lag explains there, and a best width at such a stride
// that is a table's short record (lining up about as well at its multiples) gives way to the other
// widths of its format, found again less the record's pattern; at most query.top candidates, none
// for formats whose region holds fewer than two rows of query.min_width pixels, and no other that
// is a multiple of a width above it in the same format. Widths above 1048560 pixels are not
// considered. Throws std::bad_alloc when memory runs out.
std::vector<WidthCandidate> rank_widths(const WidthQuery &query);

// Whole pixels of the format in the region from the start bit, as the viewer counts them.
uint64_t region_pixels(size_t length, uint8_t bit, uint16_t format);
