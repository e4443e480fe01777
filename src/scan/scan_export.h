// --export: each region found written as a PNG image, drawn by pixgrub-export's renderer from
// the region's view, so that the image holds exactly the pixels the viewer shows for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/scan_region.h"

// The image's name in the directory: offset in hexadecimal, format's short name, width, and
// the bit where it is not 7, e.g. "0001f400-rgb565-w256.png".
std::string region_file_name(const ScanRegion &region);

// Writes every region of the file image into dir, which is made when missing. EXIT_CLI_OK,
// or the status of the first failure after saying why.
int export_regions(const char *program, const char *dir, const uint8_t *file_image,
                   uint32_t file_size, const std::vector<ScanRegion> &regions);
