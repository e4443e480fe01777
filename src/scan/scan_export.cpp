/*
 * Writes scanned regions as PNG images into one directory. export_regions first secures the
 * directory, then takes the regions in the order given: each becomes a view request, an export
 * plan, prepared lines and finally an output, committed only after the whole image has been
 * encoded. A status passes through every step, and the first that is not EXIT_CLI_OK ends the run;
 * images committed before it are not removed.
 */
#include "scan/scan_export.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "cli/cli_files.h"
#include "cli/cli_report.h"
#include "cli/cli_values.h"
#include "export/export_image.h"
#include "export/png_write.h"

namespace {

int make_directory(const char *program, const char *dir) {
    // EEXIST is also what mkdir gives when a plain file has the name, so stat must confirm a
    // directory; it follows a symbolic link to one. Missing parent directories are not made.
    if (mkdir(dir, 0777) == 0 || errno == EEXIST) {
        struct stat info {};
        if (stat(dir, &info) == 0 && S_ISDIR(info.st_mode)) {
            return EXIT_CLI_OK;
        }
        cli_error(program, "not a directory: '%s'", dir);
        return EXIT_CLI_OUTPUT;
    }
    cli_error(program, "cannot make directory '%s': %s", dir, std::strerror(errno));
    return EXIT_CLI_OUTPUT;
}

ExportRequest region_request(const ScanRegion &region) {
    ExportRequest request{};
    request.kind = EXPORT_VIEW;
    request.view.offset = static_cast<uint32_t>(region.offset);
    request.view.bit = region.bit;
    request.view.width = region.width;
    request.view.format = region.format;
    request.view.zoom = 1;
    request.view.mode = MODE_VIEW;
    request.rows = static_cast<uint32_t>(region.rows);
    return request;
}

int write_region(const char *program, const std::string &path, const uint8_t *file_image,
                 uint32_t file_size, const ScanRegion &region) {
    ExportPlan plan;
    int status = plan_export(program, region_request(region), file_size, EXPORT_BAND_BYTES, plan);
    if (status != EXIT_CLI_OK) {
        return status;
    }
    // lines keeps a pointer to plan, and the image below one to lines, so both must live until
    // write_png returns.
    ExportLines lines{&plan, file_image, file_size, {}, {}, 0, 0};
    status = prepare_export_lines(program, lines);
    if (status != EXIT_CLI_OK) {
        return status;
    }
    CliOutput output;
    status = cli_output_open(program, path.c_str(), output);
    if (status != EXIT_CLI_OK) {
        return status;
    }
    const PngImage image{plan.image_width, plan.image_height, export_line, &lines};
    int write_error = 0;
    status = write_png(output.stream, image, PNG_EXPORT_LEVEL, write_error);
    // Only an output failure comes with write_error; other failures are reported as lack of memory
    // and the output is discarded.
    if (status == EXIT_CLI_OUTPUT) {
        return cli_output_failed(program, output, write_error);
    }
    if (status != EXIT_CLI_OK) {
        cli_error(program, "memory could not be allocated");
        cli_output_discard(output);
        return status;
    }
    return cli_output_commit(program, output);
}

} // namespace

std::string region_file_name(const ScanRegion &region) {
    char name[96];
    // Without the bit, two regions that differ only in their start within one byte would share a
    // name. A 4-bit region at bit 3 ends in "-b3.png"; one at bit 7 has no such part.
    if (format_bits(region.format) < 8 && region.bit != 7) {
        (void)std::snprintf(name, sizeof name, "%08" PRIx64 "-%s-w%u-b%u.png", region.offset,
                            format_short_names[region.format], region.width, unsigned{region.bit});
    } else {
        (void)std::snprintf(name, sizeof name, "%08" PRIx64 "-%s-w%u.png", region.offset,
                            format_short_names[region.format], region.width);
    }
    return name;
}

int export_regions(const char *program, const char *dir, const uint8_t *file_image,
                   uint32_t file_size, const std::vector<ScanRegion> &regions) {
    int status = make_directory(program, dir);
    for (const ScanRegion &region : regions) {
        // Tested before each region, so that a failed make_directory writes nothing either.
        if (status != EXIT_CLI_OK) {
            break;
        }
        status = write_region(program, std::string(dir) + "/" + region_file_name(region),
                              file_image, file_size, region);
    }
    return status;
}
