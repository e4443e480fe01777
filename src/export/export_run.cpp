/*
 * Runs an export as a chain of steps, each handing back its exit status as soon as it is not
 * EXIT_CLI_OK. export_main parses the options, run_export loads the input, export_file plans the
 * image and prepares its lines, and write_output streams them into a PNG. The output is opened
 * only once planning and preparation have succeeded, so a refused request does not open it.
 */
#include "export/export_run.h"

#include <cstdio>
#include <cstdlib>

#include "cli/cli_files.h"
#include "cli/cli_report.h"
#include "export/export_image.h"
#include "export/png_write.h"

namespace {

// From the planned image to the committed output file.
int write_output(const char *path, ExportLines &lines) {
    CliOutput output;
    int status = cli_output_open(EXPORT_PROGRAM, path, output);
    if (status != EXIT_CLI_OK)
        return status;
    // write_png pulls each row through export_line with &lines as context, so lines and its plan
    // must outlive the call.
    const PngImage image{lines.plan->image_width, lines.plan->image_height, export_line, &lines};
    int write_error = 0;
    status = write_png(output.stream, image, PNG_EXPORT_LEVEL, write_error);
    if (status == EXIT_CLI_OUTPUT)
        return cli_output_failed(EXPORT_PROGRAM, output, write_error);
    // What remains is a lack of memory, which write_png returns without printing anything.
    if (status != EXIT_CLI_OK) {
        cli_error(EXPORT_PROGRAM, "memory could not be allocated");
        cli_output_discard(output);
        return status;
    }
    return cli_output_commit(EXPORT_PROGRAM, output);
}

int export_file(const ExportOptions &options, const uint8_t *file_image, uint32_t file_size,
                size_t band_bytes) {
    ExportPlan plan;
    int status = plan_export(EXPORT_PROGRAM, options.request, file_size, band_bytes, plan);
    if (status != EXIT_CLI_OK)
        return status;
    ExportLines lines{&plan, file_image, file_size, {}, {}, 0, 0};
    status = prepare_export_lines(EXPORT_PROGRAM, lines);
    if (status != EXIT_CLI_OK)
        return status;
    return write_output(options.output, lines);
}

} // namespace

int run_export(const ExportOptions &options, size_t band_bytes) {
    uint8_t *file_image = nullptr;
    uint32_t file_size = 0;
    int status = cli_load_input(EXPORT_PROGRAM, options.input, file_image, file_size);
    if (status == EXIT_CLI_OK)
        status = export_file(options, file_image, file_size, band_bytes);
    // Reached after a failed load too; the pointer starts as nullptr, which free accepts.
    std::free(file_image);
    return status;
}

int export_main(int argc, char **argv) {
    ExportOptions options;
    switch (parse_export_options(argc, argv, options)) {
    case PARSE_DONE: // the help or the version, which must reach standard output whole
        // Buffered text may fail only when flushed; ferror also catches an earlier failed write.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            cli_error(EXPORT_PROGRAM, "cannot write standard output");
            return EXIT_CLI_OUTPUT;
        }
        return EXIT_CLI_OK;
    case PARSE_FAILED:
        return EXIT_CLI_USAGE;
    default:
        return run_export(options, EXPORT_BAND_BYTES);
    }
}
