// What is left of a region that a better one overlaps by more than the row or two at its edge:
// a reading of a picture whose rows run on across the plain edge of its neighbour (which
// matches one row on at any width) starts or ends inside that neighbour, and once the
// neighbour claims its bytes the rest of the region is still the picture's own.
#pragma once

#include <cstdint>
#include <map>

#include "scan/byte_span.h"
#include "scan/scan_region.h"

// The longest run of region's bytes that no region of kept (by offset) covers.
ByteSpan largest_uncovered(const std::map<uint64_t, ScanRegion> &kept, const ScanRegion &region);

// region's reading found again within the longest run of its bytes that kept leaves it, when
// its rows there bear out on their own (a score of min_score, or what a small region needs,
// its row lag clear of those a few pixels or bytes off or its rows coding in fewer bits than a
// pixel narrower or wider, and reading as well as region did)
// over min_rows rows or more, without a few rows of other data next to kept; false,
// rest unchanged, otherwise. bytes[0, length) are the bytes scanned.
bool rest_of_region(const std::map<uint64_t, ScanRegion> &kept, const uint8_t *bytes,
                    uint64_t length, uint32_t min_rows, double min_score, const ScanRegion &region,
                    ScanRegion &rest);
