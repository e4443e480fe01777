// pixgrub-scan's command line.
#pragma once

#include <cstdint>

#include "scan/scan_region.h"

extern const char SCAN_PROGRAM[];
extern const char SCAN_USAGE[];

struct ScanCommand {
    ScanOptions scan;
    uint32_t offset = 0;
    uint32_t length = 0; // 0: to the end of the file
    bool tsv = false;
    const char *export_dir = nullptr;
    const char *path = nullptr;
    bool help = false;
    bool version = false;
};

// EXIT_CLI_OK with command filled (or help or version asked for), or EXIT_CLI_USAGE after
// saying what is wrong.
int parse_scan_command(int argc, char **argv, ScanCommand &command);
