// A last look at the regions a scan reports, each against the bytes it covers: data that
// lines up in rows without being a picture is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scanner.h"

// How much the region's pixels differ from their left neighbours, over what two of its
// pixels drawn apart differ by: 0 when all are alike, about 1 for data without order.
double left_likeness(const uint8_t *bytes, size_t length, const ScanRegion &region);

// Whether the region's rows are those of data (a table of records, machine code) rather than
// a picture: its pixels are hardly like their left neighbours.
bool looks_like_rows_of_data(const uint8_t *bytes, size_t length, const ScanRegion &region);

// The regions, in file order, less those that are not pictures.
std::vector<ScanRegion> without_false_regions(const uint8_t *bytes, size_t length,
                                              const std::vector<ScanRegion> &regions);
