#include "cli/cli_files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/file_load.h"
#include "app/status.h"
#include "cli/cli_report.h"

namespace {

bool is_stdout(const char *path) {
    return std::strcmp(path, "-") == 0;
}

// "'OUT'", or "standard output" for "-".
std::string shown_name(const std::string &path) {
    return is_stdout(path.c_str()) ? "standard output" : "'" + path + "'";
}

// ".NAME.XXXXXX" in the directory of path, for mkstemp: on the same file system, so the
// final rename is atomic, and hidden while it is being written.
std::string temp_pattern(const std::string &path) {
    const size_t slash = path.rfind('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name_start) + "." + path.substr(name_start) + ".XXXXXX";
}

// mkstemp makes the file readable by its owner only; the output gets the usual mode.
void set_usual_mode(int fd) {
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
}

// ---- A temporary file that no ending signal leaves behind ------------------------------

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The handler can only read what is set aside beforehand: one output at a time.
char pending_temp[4096];
volatile sig_atomic_t temp_pending = 0;

// Removes the temporary file, then lets the signal end the process as it would have: it is
// blocked while the handler runs, so raising it again takes effect on return.
void on_ending_signal(int signal_number) {
    if (temp_pending != 0)
        (void)unlink(pending_temp);
    (void)std::signal(signal_number, SIG_DFL);
    (void)raise(signal_number);
}

void remove_on_ending_signal(const std::string &temp_path) {
    if (temp_path.size() >= sizeof pending_temp)
        return;
    std::memcpy(pending_temp, temp_path.c_str(), temp_path.size() + 1);
    temp_pending = 1;
    for (const int signal_number : ENDING_SIGNALS) {
        struct sigaction action {};
        // A signal the user had ignored (nohup) stays ignored.
        if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        (void)sigaction(signal_number, &action, nullptr);
    }
}

} // namespace

int cli_load_input(const char *program, const char *path, uint8_t *&image, uint32_t &size) {
    // A directory opens and seeks to an end far past the limit; say what it is instead.
    struct stat info {};
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        image = nullptr;
        size = 0;
        cli_error(program, "cannot read '%s': %s", path, std::strerror(EISDIR));
        return EXIT_CLI_INPUT;
    }
    const Status status = load_file(path, image, size);
    const int error = errno;
    switch (status) {
    case ERR_NONE:
        return EXIT_CLI_OK;
    case ERR_OPEN:
        cli_error(program, "cannot open '%s': %s", path, std::strerror(error));
        return EXIT_CLI_INPUT;
    case ERR_TOO_LARGE:
        cli_error(program, "'%s' is too large: more than %u bytes", path, FILE_SIZE_LIMIT);
        return EXIT_CLI_INPUT;
    case ERR_NO_MEMORY:
        cli_error(program, "memory could not be allocated for '%s'", path);
        return EXIT_CLI_NO_MEMORY;
    default: // ERR_READ, ERR_CLOSE
        cli_error(program, "cannot read '%s'", path);
        return EXIT_CLI_INPUT;
    }
}

int cli_output_open(const char *program, const char *path, CliOutput &output) {
    output = CliOutput{nullptr, path, ""};
    if (is_stdout(path)) {
        output.stream = stdout;
        return EXIT_CLI_OK;
    }
    std::string pattern = temp_pattern(output.path);
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        cli_error(program, "cannot write '%s': %s", path, std::strerror(errno));
        return EXIT_CLI_OUTPUT;
    }
    output.temp_path = pattern;
    remove_on_ending_signal(output.temp_path);
    set_usual_mode(fd);
    output.stream = fdopen(fd, "wb");
    if (output.stream == nullptr) {
        const int error = errno;
        close(fd);
        return cli_output_failed(program, output, error);
    }
    return EXIT_CLI_OK;
}

int cli_output_commit(const char *program, CliOutput &output) {
    if (std::fflush(output.stream) != 0 || std::ferror(output.stream) != 0)
        return cli_output_failed(program, output, errno);
    if (output.temp_path.empty())
        return EXIT_CLI_OK;
    if (fsync(fileno(output.stream)) != 0)
        return cli_output_failed(program, output, errno);
    std::FILE *stream = output.stream;
    output.stream = nullptr;
    if (std::fclose(stream) != 0)
        return cli_output_failed(program, output, errno);
    if (std::rename(output.temp_path.c_str(), output.path.c_str()) != 0)
        return cli_output_failed(program, output, errno);
    temp_pending = 0;
    output.temp_path.clear();
    return EXIT_CLI_OK;
}

int cli_output_failed(const char *program, CliOutput &output, int error) {
    cli_error(program, "cannot write %s: %s", shown_name(output.path).c_str(),
              std::strerror(error));
    cli_output_discard(output);
    return EXIT_CLI_OUTPUT;
}

void cli_output_discard(CliOutput &output) {
    if (output.temp_path.empty())
        return;
    if (output.stream != nullptr)
        (void)std::fclose(output.stream);
    output.stream = nullptr;
    (void)std::remove(output.temp_path.c_str());
    temp_pending = 0;
    output.temp_path.clear();
}

int write_file_atomically(const char *program, const char *path, const void *data, size_t size) {
    CliOutput output;
    const int status = cli_output_open(program, path, output);
    if (status != EXIT_CLI_OK)
        return status;
    if (size > 0 && std::fwrite(data, 1, size, output.stream) != size)
        return cli_output_failed(program, output, errno);
    return cli_output_commit(program, output);
}
