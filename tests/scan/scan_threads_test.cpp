// The scan shared among threads: the same regions whatever the number of threads, and the
// progress counters read by another thread while it runs (ThreadSanitizer checks them).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "scan/scanner.h"

namespace {

// The fixed seed makes the bytes the same on every run, so a failure can be reproduced.
std::vector<uint8_t> mixed_file() {
    std::mt19937 generator(9);
    std::vector<uint8_t> file;
    for (unsigned piece = 0; piece < 12; ++piece) {
        // Noise grows from 6000 bytes before the first picture to 13700 before the last, so
        // pictures start at uneven distances.
        for (unsigned i = 0; i < 6000 + piece * 700; ++i) {
            file.push_back(static_cast<uint8_t>(generator()));
        }
        // Widths run from 64 to 207, a different one for each picture.
        const unsigned width = 64 + piece * 13;
        for (unsigned y = 0; y < 40; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                // The level stays within 128 ± 90, that is 38 to 218, so the cast to a byte needs
                // no clamp.
                const double level = 128 + 90 * std::sin(x / 6.0 + piece) * std::cos(y / 5.0);
                file.push_back(static_cast<uint8_t>(level));
            }
        }
    }
    return file;
}

// Compares the integer fields exactly; the floating-point one is left out.
bool same(const ScanRegion &a, const ScanRegion &b) {
    return a.offset == b.offset && a.bit == b.bit && a.length == b.length && a.format == b.format &&
           a.width == b.width && a.rows == b.rows;
}

TEST(ScanThreads, SameRegionsOnOneThreadAndOnMany) {
    const std::vector<uint8_t> file = mixed_file();
    ScanOptions one;
    one.threads = 1;
    ScanOptions many;
    many.threads = 6;
    const std::vector<ScanRegion> alone = scan_bytes(file.data(), file.size(), one, nullptr);
    ScanProgress progress;
    std::atomic<bool> done{false};
    // Not atomic: only the watcher writes it while running, and the test reads it after join().
    uint64_t seen = 0;
    std::thread watcher([&] {
        while (!done) {
            seen = std::max<uint64_t>(seen, progress.bytes_scanned);
            std::this_thread::yield();
        }
    });
    const std::vector<ScanRegion> shared = scan_bytes(file.data(), file.size(), many, &progress);
    // Ends the watcher's loop; without it join() would never return. The join comes before the
    // ASSERT, whose early return would otherwise destroy a joinable thread and terminate the
    // program.
    done = true;
    watcher.join();
    ASSERT_EQ(alone.size(), shared.size());
    // Compared index by index, so the order of the regions must match too.
    for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_TRUE(same(alone[i], shared[i])) << "region " << i;
    }
    // Two empty results would pass the loop above.
    EXPECT_FALSE(alone.empty());
    EXPECT_EQ(progress.bytes_scanned, file.size());
    EXPECT_EQ(progress.regions_found, shared.size());
    // Only an upper bound: the watcher may see no progress at all before done is set.
    EXPECT_LE(seen, file.size());
}

} // namespace
