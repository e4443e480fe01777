#include "export/export_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "app/frame.h"
#include "cli/cli_report.h"
#include "overlay/text.h"
#include "render/renderer.h"

namespace {

constexpr uint16_t EXPORT_DEPTH = 32;
constexpr uint64_t PNG_MAX_LINES = 0x7FFFFFFF;
constexpr uint32_t GLYPH_WIDTH = 8;

// ---- The plan ------------------------------------------------------------------------------

// The whole pixels readable from (offset, bit), counted as the renderer counts them.
uint64_t available_pixels(uint32_t file_size, const ViewState &view, uint16_t format) {
    if (view.offset >= file_size)
        return 0;
    return pixels_in_bytes(file_size - view.offset, view.bit, format_bits(format));
}

uint64_t rows_to_end(uint32_t file_size, const ViewState &view, uint16_t format) {
    const uint64_t pixels = available_pixels(file_size, view, format);
    return (pixels + view.width - 1) / view.width;
}

// Each column as wide as the view, or as its format's name when that is wider; returns the
// sheet's width.
uint64_t plan_columns_sheet(ExportPlan &plan, uint64_t zoomed_width) {
    uint64_t x = 0;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        const uint64_t name_width = GLYPH_WIDTH * std::strlen(format_names[format]);
        const uint64_t width = std::max(zoomed_width, name_width);
        if (x + width > EXPORT_MAX_WIDTH)
            return x + width;
        plan.column_x[format] = static_cast<uint32_t>(x);
        x += width + (format + 1 < FORMAT_COUNT ? SHEET_GAP : 0);
    }
    return x;
}

int plan_screen(const char *program, ExportPlan &plan) {
    const ExportRequest &request = plan.request;
    const uint64_t pixels = uint64_t{request.screen_xres} * request.screen_yres;
    if (request.screen_xres > EXPORT_MAX_WIDTH || pixels > EXPORT_MAX_SCREEN_PIXELS) {
        cli_error(program, "screen too large, at most %llu pixels: '%ux%u'",
                  static_cast<unsigned long long>(EXPORT_MAX_SCREEN_PIXELS), request.screen_xres,
                  request.screen_yres);
        return EXIT_CLI_USAGE;
    }
    plan.image_width = request.screen_xres;
    plan.image_height = request.screen_yres;
    return EXIT_CLI_OK;
}

// The size of the view's or the sheet's image, and the rows each band holds.
int plan_rows(const char *program, ExportPlan &plan, uint32_t file_size, size_t band_bytes) {
    const ViewState &view = plan.request.view;
    const bool sheet = plan.request.kind == EXPORT_SHEET;
    const uint64_t zoomed_width = uint64_t{view.width} * view.zoom;
    const uint64_t width = sheet ? plan_columns_sheet(plan, zoomed_width) : zoomed_width;
    if (width > EXPORT_MAX_WIDTH) {
        cli_error(program, "image too wide, at most %u pixels: width %u at zoom %u makes %llu",
                  EXPORT_MAX_WIDTH, view.width, view.zoom, static_cast<unsigned long long>(width));
        return EXIT_CLI_USAGE;
    }
    plan.rows =
        plan.request.rows != 0 ? plan.request.rows : rows_to_end(file_size, view, view.format);
    if (sheet)
        plan.rows = std::max<uint64_t>(plan.rows, 1);
    const uint64_t header = sheet ? SHEET_HEADER_LINES : 0;
    const uint64_t height = header + plan.rows * view.zoom;
    if (height > PNG_MAX_LINES) {
        cli_error(program, "image too tall, at most %llu lines: %llu rows at zoom %u",
                  static_cast<unsigned long long>(PNG_MAX_LINES),
                  static_cast<unsigned long long>(plan.rows), view.zoom);
        return EXIT_CLI_USAGE;
    }
    // A band holds at least one source row at its zoom, and the sheet's header.
    const uint64_t band_lines = std::max<uint64_t>(view.zoom, header);
    const uint64_t least_band_bytes = width * band_lines * 4;
    if (least_band_bytes > band_bytes) {
        cli_error(program,
                  "zoom too large for width %u: one row of %llu lines would need %llu bytes: '%u'",
                  view.width, static_cast<unsigned long long>(band_lines),
                  static_cast<unsigned long long>(least_band_bytes), view.zoom);
        return EXIT_CLI_USAGE;
    }
    plan.image_width = static_cast<uint32_t>(width);
    plan.image_height = static_cast<uint32_t>(height);
    const uint64_t band_rows = band_bytes / (width * view.zoom * 4);
    plan.band_rows = static_cast<uint32_t>(std::min(band_rows, plan.rows));
    return EXIT_CLI_OK;
}

// ---- Drawing -------------------------------------------------------------------------------

// The start of source row `row` of the view in the given format.
struct RowStart {
    uint64_t byte_pos;
    uint8_t bit_pos;
};

RowStart row_start(const ViewState &view, uint16_t format, uint64_t row) {
    // Bits counted from the top bit of the byte at offset 0; the plan's limits keep this far
    // inside 64 bits.
    const uint64_t bits =
        uint64_t{view.offset} * 8 + (7u - view.bit) + row * view.width * format_bits(format);
    return RowStart{bits / 8, static_cast<uint8_t>(7 - bits % 8)};
}

// Source rows [row, row + count) of the view in format, at its zoom, into pixels, lines of
// width * zoom pixels. The renderer's rows are independent, so a band is a view of its own
// that starts at its first row.
void render_rows(const ExportLines &lines, uint16_t format, uint64_t row, uint32_t count,
                 uint32_t *pixels) {
    const ViewState &view = lines.plan->request.view;
    const RowStart start = row_start(view, format, row);
    const uint32_t xres = view.width * view.zoom;
    const uint32_t yres = count * view.zoom;
    if (start.byte_pos >= lines.file_size) {
        std::fill_n(pixels, size_t{xres} * yres, 0u);
        return;
    }
    // At depth 32 every format of the table has its converter: the status is always 0.
    (void)render_view(lines.file_image, lines.file_size, static_cast<uint32_t>(start.byte_pos),
                      start.bit_pos, view.width, format_codes[format], pixels, xres, yres,
                      EXPORT_DEPTH, view.zoom);
}

// The sheet's band: each format's rows rendered apart, then set in its column.
void render_sheet_rows(ExportLines &lines, uint64_t row, uint32_t count) {
    const ExportPlan &plan = *lines.plan;
    const uint32_t zoomed_width = plan.request.view.width * plan.request.view.zoom;
    const uint32_t line_total = count * plan.request.view.zoom;
    std::fill(lines.band.begin(), lines.band.end(), 0u);
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        render_rows(lines, format, row, count, lines.column.data());
        for (uint32_t line = 0; line < line_total; ++line)
            std::copy_n(lines.column.data() + size_t{line} * zoomed_width, zoomed_width,
                        lines.band.data() + size_t{line} * plan.image_width +
                            plan.column_x[format]);
    }
}

// The sheet's header: each format's name at the top left of its column.
void draw_sheet_header(ExportLines &lines) {
    const ExportPlan &plan = *lines.plan;
    std::fill_n(lines.band.data(), size_t{plan.image_width} * SHEET_HEADER_LINES, 0u);
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        uint32_t *cell = lines.band.data() + plan.column_x[format];
        for (const char *c = format_names[format]; *c != '\0'; ++c, cell += GLYPH_WIDTH)
            printchar(cell, plan.image_width, static_cast<uint8_t>(*c));
    }
    lines.first_line = 0;
    lines.line_count = SHEET_HEADER_LINES;
}

// The band of source rows holding image line y (below the header, if any).
void draw_band(ExportLines &lines, uint32_t y) {
    const ExportPlan &plan = *lines.plan;
    const bool sheet = plan.request.kind == EXPORT_SHEET;
    const uint32_t header = sheet ? SHEET_HEADER_LINES : 0;
    if (sheet && y < header) {
        draw_sheet_header(lines);
        return;
    }
    const uint32_t zoom = plan.request.view.zoom;
    const uint64_t row = (y - header) / zoom;
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(plan.band_rows, plan.rows - row));
    if (sheet)
        render_sheet_rows(lines, row, count);
    else
        render_rows(lines, plan.request.view.format, row, count, lines.band.data());
    lines.first_line = header + static_cast<uint32_t>(row) * zoom;
    lines.line_count = count * zoom;
}

// The overlay says on standard output why a text does not fit, and standard output may be
// the PNG stream: its words are kept out, and the caller says it in this command's own.
Status compose_quietly(ExportLines &lines) {
    const ExportRequest &request = lines.plan->request;
    (void)std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    if (saved >= 0 && nowhere >= 0)
        (void)dup2(nowhere, STDOUT_FILENO);
    const Status status =
        compose_frame(lines.file_image, lines.file_size, request.view, "", lines.band.data(),
                      request.screen_xres, request.screen_yres, EXPORT_DEPTH);
    (void)std::fflush(stdout);
    if (saved >= 0 && nowhere >= 0)
        (void)dup2(saved, STDOUT_FILENO);
    if (nowhere >= 0)
        close(nowhere);
    if (saved >= 0)
        close(saved);
    return status;
}

int prepare_screen(const char *program, ExportLines &lines) {
    const ExportRequest &request = lines.plan->request;
    if (compose_quietly(lines) != ERR_NONE) {
        cli_error(program, "the overlay does not fit a screen of %ux%u", request.screen_xres,
                  request.screen_yres);
        return EXIT_CLI_USAGE;
    }
    lines.first_line = 0;
    lines.line_count = request.screen_yres;
    return EXIT_CLI_OK;
}

size_t band_pixels(const ExportPlan &plan) {
    if (plan.request.kind == EXPORT_SCREEN)
        return size_t{plan.image_width} * plan.image_height;
    const uint32_t header = plan.request.kind == EXPORT_SHEET ? SHEET_HEADER_LINES : 0;
    const uint32_t lines = std::max(plan.band_rows * plan.request.view.zoom, header);
    return size_t{plan.image_width} * lines;
}

} // namespace

int plan_export(const char *program, const ExportRequest &request, uint32_t file_size,
                size_t band_bytes, ExportPlan &plan) {
    plan = ExportPlan{};
    plan.request = request;
    const ViewState &view = request.view;
    if (view.offset >= file_size) {
        cli_error(program,
                  "nothing to draw: offset %u is at the end of the file or past it (%u bytes)",
                  view.offset, file_size);
        return EXIT_CLI_EMPTY;
    }
    if (request.kind == EXPORT_SCREEN)
        return plan_screen(program, plan);
    if (request.kind == EXPORT_VIEW && available_pixels(file_size, view, view.format) == 0) {
        cli_error(program, "nothing to draw: not one whole pixel of %s after offset %u bit %u",
                  format_names[view.format], view.offset, view.bit);
        return EXIT_CLI_EMPTY;
    }
    return plan_rows(program, plan, file_size, band_bytes);
}

int prepare_export_lines(const char *program, ExportLines &lines) {
    const ExportPlan &plan = *lines.plan;
    lines.first_line = 0;
    lines.line_count = 0;
    try {
        lines.band.assign(band_pixels(plan), 0);
        if (plan.request.kind == EXPORT_SHEET)
            lines.column.assign(size_t{plan.request.view.width} * plan.request.view.zoom *
                                    plan.request.view.zoom * plan.band_rows,
                                0);
    } catch (const std::bad_alloc &) {
        cli_error(program, "memory could not be allocated");
        return EXIT_CLI_NO_MEMORY;
    }
    if (plan.request.kind == EXPORT_SCREEN)
        return prepare_screen(program, lines);
    return EXIT_CLI_OK;
}

const uint32_t *export_line(void *context, uint32_t y) {
    auto &lines = *static_cast<ExportLines *>(context);
    if (y < lines.first_line || y - lines.first_line >= lines.line_count)
        draw_band(lines, y);
    const size_t line = y - lines.first_line;
    return &lines.band[line * lines.plan->image_width];
}
