// The image pixgrub-export writes for a request: its size, checked against the file, and its
// lines drawn band by band with the viewer's renderer, so that memory stays small whatever
// the height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/export_request.h"
#include "render/pixel_formats.h"

// The pixels of one band of the view or the sheet, at most; each source row is rendered
// whole, so one row at its zoom must fit.
constexpr size_t EXPORT_BAND_BYTES = size_t{24} << 20;
// The widest image: libpng keeps a few lines of it besides the band.
constexpr uint32_t EXPORT_MAX_WIDTH = uint32_t{1} << 21;
// The largest screen frame, drawn whole as the viewer draws it: 4096 x 2048, or 3840 x 2160.
constexpr uint64_t EXPORT_MAX_SCREEN_PIXELS = uint64_t{1} << 23;

// The sheet: each format's column headed by its name, with a gap between the columns.
constexpr uint32_t SHEET_HEADER_LINES = 20; // one line of text, then four black lines
constexpr uint32_t SHEET_GAP = 8;

struct ExportPlan {
    ExportRequest request;
    uint64_t rows;                   // source rows drawn (the view and the sheet)
    uint32_t image_width;            // pixels
    uint32_t image_height;           // pixels
    uint32_t band_rows;              // source rows drawn at a time
    uint32_t column_x[FORMAT_COUNT]; // the sheet: where each format's column begins
};

// Sizes the image of the request for a file of file_size bytes, with bands of at most
// band_bytes. EXIT_CLI_OK; or, after saying why, EXIT_CLI_EMPTY when the view has nothing
// to draw and EXIT_CLI_USAGE when the image would be too large.
int plan_export(const char *program, const ExportRequest &request, uint32_t file_size,
                size_t band_bytes, ExportPlan &plan);

// The drawing of an image's lines, in order, for write_png.
struct ExportLines {
    const ExportPlan *plan;
    const uint8_t *file_image;
    uint32_t file_size;
    std::vector<uint32_t> band;   // image lines first_line onwards
    std::vector<uint32_t> column; // the sheet: one format's rows of the band
    uint32_t first_line;
    uint32_t line_count;
};

// Makes ready to draw: the screen's frame is composed now, whole; the view and the sheet get
// their band buffers. EXIT_CLI_OK; or, after saying why, EXIT_CLI_NO_MEMORY, or
// EXIT_CLI_USAGE when the overlay does not fit the screen.
int prepare_export_lines(const char *program, ExportLines &lines);

// Line y of the image, for PngImage; nullptr when memory ran out.
const uint32_t *export_line(void *lines, uint32_t y);
