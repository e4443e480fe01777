// A last look at the regions a scan finds, each against the bytes it covers: a reading that
// the bytes themselves show wrong (true-colour bytes read as gray, a flat 2-bit picture read
// in 4 bits) is mended, two things joined by plain rows across data are split, and data that
// lines up in rows without being a picture is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scan_region.h"

// How much the region's pixels differ from their left neighbours, over what two of its
// pixels drawn apart differ by: 0 when all are alike, about 1 for data without order.
double left_likeness(const uint8_t *bytes, size_t length, const ScanRegion &region);

// Whether the region's rows are those of data (a table of records, machine code) rather than
// a picture: its pixels are hardly like their left neighbours.
bool looks_like_rows_of_data(const uint8_t *bytes, size_t length, const ScanRegion &region);

// Whether the region has many more rows than pixels a row.
bool is_tall(const ScanRegion &region);

// Whether a reading in longer rows that the width finder ranks over the region's bytes codes
// them in fewer bits than the region's own.
bool explained_by_wider_rows(const uint8_t *bytes, size_t length, const ScanRegion &region,
                             const ScanOptions &options);

// The region read in pixels of half the size at twice the width when it is in 2 or 4 bits and
// those are clearly more like their left neighbours; otherwise the region itself.
ScanRegion in_smaller_pixels(const uint8_t *bytes, size_t length, const ScanRegion &region,
                             const ScanOptions &options);

// An 8-bit gray region read in 24 or 32 bits at a third or a quarter of its width when its
// bytes match the byte a pixel of those on clearly better than the next byte: the channels of
// true-colour pixels; otherwise the region itself.
ScanRegion in_wider_pixels(const uint8_t *bytes, size_t length, const ScanRegion &region,
                           const ScanOptions &options);

// The parts of the region either side of the longest run of rows that match the rows after
// them hardly better than unrelated pixels, those that stand on their own, when the run is
// long enough; otherwise the region itself, as also when the run lies between rows enough on
// either side and neither side stands.
std::vector<ScanRegion> split_at_unmatched_rows(const uint8_t *bytes, size_t length,
                                                const ScanRegion &region,
                                                const ScanOptions &options);

// The parts of the region either side of the longest run of a table of small 16-bit numbers in
// it (short_words.h), those that stand on their own, when there is one; otherwise the region
// itself. Regions in 16-bit pixels, in which such a table is a dark area, are left whole.
std::vector<ScanRegion> split_at_short_words(const uint8_t *bytes, size_t length,
                                             const ScanRegion &region, const ScanOptions &options);

// The regions, read in smaller pixels where those are clearly smoother, less those that are
// not pictures, in the same order: rows of data, tables of short numbers read in 32 bits
// (number_fields.h), and tall regions that wider rows explain.
std::vector<ScanRegion> without_false_regions(const uint8_t *bytes, size_t length,
                                              const std::vector<ScanRegion> &regions,
                                              const ScanOptions &options);
