// The companion commands' input and output files: the input loaded as the viewer loads it,
// the output written under a temporary name beside it and renamed at the end, so that a
// failure never leaves half a file; "-" as the output is standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Loads the file at path whole, by the viewer's rules (at most FILE_SIZE_LIMIT bytes).
// Returns EXIT_CLI_OK with image to be released with std::free, or reports why not and
// returns EXIT_CLI_INPUT or EXIT_CLI_NO_MEMORY.
int cli_load_input(const char *program, const char *path, uint8_t *&image, uint32_t &size);

// An output being written: to stream, which is standard output or a temporary file beside
// path.
struct CliOutput {
    std::FILE *stream;
    std::string path;      // as given; "-" for standard output
    std::string temp_path; // empty for standard output
};

// Opens the output; EXIT_CLI_OK, or EXIT_CLI_OUTPUT after reporting why not. Until the
// output is committed or discarded, a signal that ends the process (interrupt, quit,
// terminate, hang-up) removes the temporary file first; one output at a time.
int cli_output_open(const char *program, const char *path, CliOutput &output);

// Finishes the output: everything written reaches the disk, then the temporary file takes
// path's place. EXIT_CLI_OK, or EXIT_CLI_OUTPUT after reporting why not, with path as it was
// and the temporary file gone.
int cli_output_commit(const char *program, CliOutput &output);

// Reports that writing the output failed with the error number error, then discards it;
// returns EXIT_CLI_OUTPUT.
int cli_output_failed(const char *program, CliOutput &output, int error);

// Abandons the output after a failure: the temporary file goes and path stays as it was.
void cli_output_discard(CliOutput &output);

// The whole of data as the file at path ("-" for standard output), by the steps above.
int write_file_atomically(const char *program, const char *path, const void *data, size_t size);
