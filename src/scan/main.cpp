// pixgrub-scan: lists where a file holds raw pictures, in which format and at which width.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/version.h"
#include "cli/cli_report.h"
#include "scan/scan_export.h"
#include "scan/scan_options.h"
#include "scan/scan_report.h"
#include "scan/scanner.h"

namespace {

// The file mapped whole and read-only: the scan reads every byte but copies none.
struct MappedFile {
    // Stays null for an empty file, which is never mapped.
    const uint8_t *bytes = nullptr;
    size_t size = 0;
};

// Fills file and returns EXIT_CLI_OK, or reports the failure and returns the exit status for main
// to pass on. Nothing here unmaps the bytes: they stay readable until the process ends, through
// the scan and the export.
int map_input(const char *path, MappedFile &file) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        cli_error(SCAN_PROGRAM, "cannot open '%s': %s", path, std::strerror(errno));
        return EXIT_CLI_INPUT;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        cli_error(SCAN_PROGRAM, "not a regular file: '%s'", path);
        close(fd);
        return EXIT_CLI_INPUT;
    }
    file.size = static_cast<size_t>(info.st_size);
    // mmap refuses a length of 0, so an empty file passes with null bytes and check_range turns it
    // away, as no offset lies before its end.
    if (file.size > 0) {
        void *mapped = mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            cli_error(SCAN_PROGRAM, "cannot read '%s': %s", path, std::strerror(errno));
            close(fd);
            return EXIT_CLI_INPUT;
        }
        file.bytes = static_cast<const uint8_t *>(mapped);
    }
    // The mapping outlives the descriptor.
    close(fd);
    return EXIT_CLI_OK;
}

// The progress line: shown on a terminal once the scan has taken a second, redrawn a few
// times a second, and wiped at the end.
class ProgressLine {
  public:
    // Keeps a reference to progress, which must therefore outlive this object. The thread starts
    // in the body, once every member it uses is initialised.
    ProgressLine(const ScanProgress &progress, uint64_t total)
        : progress_(progress), total_(total), shown_(isatty(STDERR_FILENO) == 1) {
        if (shown_) {
            thread_ = std::thread([this] { run(); });
        }
    }
    ~ProgressLine() {
        if (!shown_) {
            return;
        }
        {
            // Set under the mutex, so that run() cannot test done_, miss the change and then sleep
            // through the notification.
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        // Waits until run() has wiped its line and stopped using the members.
        thread_.join();
    }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

  private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        // A scan that ends within the second has drawn nothing, so there is nothing to wipe.
        if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
            return;
        }
        do {
            (void)std::fprintf(stderr, "\r%s: %.1f of %.1f MiB scanned, %llu regions found ",
                               SCAN_PROGRAM,
                               static_cast<double>(progress_.bytes_scanned) / (1 << 20),
                               static_cast<double>(total_) / (1 << 20),
                               static_cast<unsigned long long>(progress_.regions_found));
        } while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; }));
        (void)std::fputs("\r\033[K", stderr);
    }

    const ScanProgress &progress_;
    uint64_t total_;
    bool shown_;
    bool done_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

// Sets length to the bytes to scan from the offset, cut at the end of the file; a command length
// of 0 means all of them. In a file of 1000 bytes with offset 200, lengths 0 and 900 both give
// 800, and 300 gives 300.
int check_range(const ScanCommand &command, size_t file_size, size_t &length) {
    // Also keeps the subtraction below from wrapping round.
    if (command.offset >= file_size) {
        cli_error(SCAN_PROGRAM,
                  "nothing to scan: offset %u is not before the end of '%s' (%zu bytes)",
                  command.offset, command.path, file_size);
        return EXIT_CLI_EMPTY;
    }
    length = file_size - command.offset;
    if (command.length > 0 && command.length < length) {
        length = command.length;
    }
    return EXIT_CLI_OK;
}

} // namespace

int main(int argc, char **argv) {
    ScanCommand command;
    int status = parse_scan_command(argc, argv, command);
    if (status != EXIT_CLI_OK) {
        return status;
    }
    if (command.help) {
        (void)std::fputs(SCAN_USAGE, stdout);
        return EXIT_CLI_OK;
    }
    if (command.version) {
        (void)std::printf("%s %s\n", SCAN_PROGRAM, PIXGRUB_VERSION);
        return EXIT_CLI_OK;
    }
    MappedFile file;
    status = map_input(command.path, file);
    if (status != EXIT_CLI_OK) {
        return status;
    }
    size_t length = 0;
    status = check_range(command, file.size, length);
    if (status != EXIT_CLI_OK) {
        return status;
    }
    ScanProgress progress;
    std::vector<ScanRegion> regions;
    {
        // The block ends the line's life before any results are printed, so the two do not mix on
        // a terminal.
        const ProgressLine line(progress, length);
        regions = scan_bytes(file.bytes + command.offset, length, command.scan, &progress);
    }
    // The scan counted from the offset, but the listing and the export count from the start of the
    // file: with offset 4096, a region at 100 becomes 4196.
    for (ScanRegion &region : regions) {
        region.offset += command.offset;
    }
    if (command.tsv) {
        print_region_tsv(stdout, regions);
    } else {
        print_region_table(stdout, regions);
    }
    // Buffered output may fail only when flushed; a listing that could not be written ends the run
    // before any export.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        cli_error(SCAN_PROGRAM, "cannot write standard output");
        return EXIT_CLI_OUTPUT;
    }
    if (command.export_dir != nullptr) {
        // The size is passed on in 32 bits, and the cast below would cut a larger one: 4 GiB and
        // 10 bytes would become 10. The listing is already out by then.
        if (file.size > UINT32_MAX) {
            cli_error(SCAN_PROGRAM, "cannot export from a file of more than 4 GiB: '%s'",
                      command.path);
            return EXIT_CLI_OUTPUT;
        }
        return export_regions(SCAN_PROGRAM, command.export_dir, file.bytes,
                              static_cast<uint32_t>(file.size), regions);
    }
    return EXIT_CLI_OK;
}
