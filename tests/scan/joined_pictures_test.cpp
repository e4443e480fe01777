// Where one region holds two pictures (joined_pictures.h): the runs of blocks of data inside
// it, whether a picture found beside such a run stays clear of it, and whether it reads apart
// from the region's own picture.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/block_stats.h"
#include "scan/joined_pictures.h"
#include "scan/scan_fixtures.h"

namespace {

constexpr uint16_t GRAY8 = 4;
constexpr uint16_t RGB24 = 7;

// The first pass's classes of blocks written one letter a block: S smooth in 8-bit gray, O
// smooth in 24-bit colour only, F flat in every format, D data (a picture in no format), N
// compressed or random data.
std::vector<BlockClass> classes_of(const std::string &letters) {
    std::vector<BlockClass> classes;
    for (const char letter : letters) {
        BlockClass block{};
        block.smooth = letter == 'S' ? 1U << GRAY8 : (letter == 'O' ? 1U << RGB24 : 0);
        block.flat = letter == 'F' ? 0x1FF : 0;
        block.noise = letter == 'N';
        classes.push_back(block);
    }
    return classes;
}

struct RunsCase {
    std::string blocks;
    size_t max_runs;
    std::vector<std::pair<uint64_t, uint64_t>> runs; // in blocks
};

class ForeignRuns : public ::testing::TestWithParam<RunsCase> {};

TEST_P(ForeignRuns, FindsTheRunsOfDataBlocksInsideTheRegionLongestFirst) {
    const RunsCase &c = GetParam();
    const ScanRegion region{0, 7, c.blocks.size() * SCAN_BLOCK_BYTES, GRAY8, 256, 0, 0.8};
    std::vector<std::pair<uint64_t, uint64_t>> found;
    for (const ByteSpan &run : foreign_block_runs(classes_of(c.blocks), region, c.max_runs)) {
        found.emplace_back(run.begin / SCAN_BLOCK_BYTES, run.end / SCAN_BLOCK_BYTES);
    }
    EXPECT_EQ(found, c.runs) << c.blocks;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignRuns,
    ::testing::Values(
        RunsCase{"SSSDDDSSS", 4, {{3, 6}}},
        // Compressed data counts as data; a single block of it does not make a run.
        RunsCase{"SSNNDSS", 4, {{2, 5}}}, RunsCase{"SSSDSSS", 4, {}},
        // Flat blocks and blocks of another picture's format are no data between pictures.
        RunsCase{"SSFFFSS", 4, {}}, RunsCase{"SSOOOSS", 4, {}},
        // The region's first and last blocks are left out: its ends share them with the data
        // beside it.
        RunsCase{"DDSSSSDD", 4, {}},
        // The longest first, no more than asked for.
        RunsCase{"SDDSDDDSDDDDS", 2, {{8, 12}, {4, 7}}},
        RunsCase{"SDDSDDDSDDDDS", 4, {{8, 12}, {4, 7}, {1, 3}}}));

struct ClearCase {
    uint64_t offset, length;
    bool after;
    bool clear;
};

class ClearOfRun : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearOfRun, LetsAPictureShareOneBlockWithTheRunAtMost) {
    const ClearCase &c = GetParam();
    const ByteSpan run{4096, 5120};
    const ScanRegion other{c.offset, 7, c.length, GRAY8, 64, 32, 0.9};
    EXPECT_EQ(clear_of_run(other, run, c.after), c.clear) << c.offset << " +" << c.length;
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearOfRun,
                         ::testing::Values(
                             // After the run: from its last block on.
                             ClearCase{5120, 2048, true, true}, ClearCase{4864, 2048, true, true},
                             ClearCase{4863, 2048, true, false}, ClearCase{3000, 4096, true, false},
                             // Before it: up to its first block.
                             ClearCase{0, 4096, false, true}, ClearCase{0, 4352, false, true},
                             ClearCase{0, 4353, false, false}, ClearCase{0, 6000, false, false}));

// Two gray pictures one after the other, rows of 100 bytes and of 37, each of a pattern that
// changes along its rows and slowly from one row to the next, so that each matches a row on in
// its own width only.
struct TwoPictures {
    std::vector<uint8_t> bytes;
    ScanRegion first, second;
};

TwoPictures two_pictures() {
    constexpr uint32_t FIRST_WIDTH = 100;
    constexpr uint32_t SECOND_WIDTH = 37;
    constexpr uint64_t ROWS = 60;
    TwoPictures two;
    for (uint64_t y = 0; y < ROWS; ++y) {
        for (uint32_t x = 0; x < FIRST_WIDTH; ++x) {
            two.bytes.push_back(static_cast<uint8_t>((x * 5 + y) % 200));
        }
    }
    const std::vector<uint8_t> gap = random_bytes(700, 3);
    two.bytes.insert(two.bytes.end(), gap.begin(), gap.end());
    const uint64_t second_offset = two.bytes.size();
    for (uint64_t y = 0; y < ROWS; ++y) {
        for (uint32_t x = 0; x < SECOND_WIDTH; ++x) {
            two.bytes.push_back(static_cast<uint8_t>(((x / 4) * 29 + y * 2) % 250));
        }
    }
    two.first = {0, 7, two.bytes.size(), GRAY8, FIRST_WIDTH, two.bytes.size() / FIRST_WIDTH, 0.8};
    two.second = {second_offset, 7, ROWS * SECOND_WIDTH, GRAY8, SECOND_WIDTH, ROWS, 0.9};
    return two;
}

TEST(ReadsApart, TakesAPictureOfAnotherWidthBesideTheRegionsOwn) {
    const TwoPictures two = two_pictures();
    EXPECT_TRUE(reads_apart(two.bytes.data(), two.bytes.size(), two.first, two.second, 16));
}

TEST(ReadsApart, LeavesAPieceOfTheRegionsOwnPictureReadAtAnotherWidth) {
    const TwoPictures two = two_pictures();
    ScanRegion piece = two.second;
    piece.offset = 0;
    piece.length = 40 * 37;
    piece.rows = 40;
    EXPECT_FALSE(reads_apart(two.bytes.data(), two.bytes.size(), two.first, piece, 16));
}

TEST(ReadsApart, LeavesRowsAWholeNumberOfTimesTheRegionsOrTooFew) {
    const TwoPictures two = two_pictures();
    ScanRegion paired = two.second;
    paired.width = 50; // two rows of 50 are one of the region's 100
    EXPECT_FALSE(reads_apart(two.bytes.data(), two.bytes.size(), two.first, paired, 16));
    EXPECT_FALSE(reads_apart(two.bytes.data(), two.bytes.size(), two.first, two.second, 61));
}

TEST(SideReadsWorse, LooksOnlyAtSidesLongEnoughToTell) {
    const TwoPictures two = two_pictures();
    // A few kilobytes are read on their own whatever they look like.
    EXPECT_TRUE(side_reads_worse(two.bytes.data(), two.bytes.size(), two.first, {0, 6000}));
}

TEST(JoinLooks, RecallsAnOutcomeForTheSameRegionAndReachOnly) {
    JoinLooks looks;
    const ScanRegion region{4096, 7, 65536, GRAY8, 256, 256, 0.8};
    ScanRegion cut = region;
    cut.length = 32768;
    cut.rows = 128;
    ScanRegion outcome{};
    const JoinLooks::Key key = join_look_key(region, 0, 1 << 20);
    EXPECT_FALSE(recall_join_look(looks, key, outcome));
    remember_join_look(looks, key, cut);
    ASSERT_TRUE(recall_join_look(looks, key, outcome));
    EXPECT_EQ(outcome.length, cut.length);
    // Another reach, or the same bytes in another reading or scored otherwise, are looked at
    // afresh.
    EXPECT_FALSE(
        recall_join_look(looks, join_look_key(region, 0, region.offset + region.length), outcome));
    ScanRegion other = region;
    other.width = 128;
    EXPECT_FALSE(recall_join_look(looks, join_look_key(other, 0, 1 << 20), outcome));
    other = region;
    other.score = 0.7;
    EXPECT_FALSE(recall_join_look(looks, join_look_key(other, 0, 1 << 20), outcome));
}

} // namespace
