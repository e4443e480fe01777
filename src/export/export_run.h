// pixgrub-export from its command line to its exit status.
#pragma once

#include <cstddef>

#include "export/export_request.h"

// Draws the request's image of options.input and writes it to options.output, whole or not
// at all; bands hold at most band_bytes. Returns the exit status, having said why on
// standard error when it is not 0.
int run_export(const ExportOptions &options, size_t band_bytes);

// The command: its options, then run_export with the usual band size.
int export_main(int argc, char **argv);
