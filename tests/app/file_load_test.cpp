// Loading the input file: sizes at and around the limit, empty and missing files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/file_load.h"

namespace {

class FileLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pixgrub-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::free(image);
        EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
    }

    // A sparse file of the given size whose last byte is marked, so a short read shows.
    std::string sparse_file(off_t size) {
        const std::string path = dir + "/sparse";
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, size), 0);
        if (size > 0) {
            EXPECT_EQ(pwrite(fd, "\x5a", 1, size - 1), 1);
        }
        close(fd);
        return path;
    }

    std::string dir;
    uint8_t *image = nullptr;
    uint32_t size = 12345;
};

TEST_F(FileLoad, ReadsTheWholeFile) {
    const std::string path = dir + "/data";
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("pixels", file);
    std::fclose(file);
    ASSERT_EQ(load_file(path.c_str(), image, size), ERR_NONE);
    ASSERT_EQ(size, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(image), size), "pixels");
}

TEST_F(FileLoad, EmptyFileIsAnEmptyImage) {
    ASSERT_EQ(load_file(sparse_file(0).c_str(), image, size), ERR_NONE);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(image, nullptr);
}

TEST_F(FileLoad, LargestAcceptedSizeLoadsWhole) {
    ASSERT_EQ(load_file(sparse_file(FILE_SIZE_LIMIT).c_str(), image, size), ERR_NONE);
    ASSERT_EQ(size, FILE_SIZE_LIMIT);
    EXPECT_EQ(image[FILE_SIZE_LIMIT - 1], 0x5a);
}

// A large file is read in slices by several threads: every slice lands at its place, the
// bytes at and around their boundaries included.
TEST_F(FileLoad, LargeFileIsReadWholeInItsSlices) {
    const off_t file_bytes = (off_t{300} << 20) + 12345; // not a multiple of any slice
    const std::string path = sparse_file(file_bytes);
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::vector<off_t> marks;
    for (off_t mib = 0; (mib << 20) < file_bytes; mib += 2) {
        for (const off_t at : {(mib << 20) - 1, mib << 20}) {
            if (at >= 0 && at < file_bytes - 1) {
                const uint8_t mark = static_cast<uint8_t>(at % 251 + 1);
                ASSERT_EQ(pwrite(fd, &mark, 1, at), 1);
                marks.push_back(at);
            }
        }
    }
    close(fd);
    ASSERT_EQ(load_file(path.c_str(), image, size), ERR_NONE);
    ASSERT_EQ(size, static_cast<uint32_t>(file_bytes));
    for (const off_t at : marks) {
        ASSERT_EQ(image[at], at % 251 + 1) << at;
    }
    EXPECT_EQ(image[file_bytes - 1], 0x5a);
    const size_t lit = static_cast<size_t>(
        std::count_if(image, image + file_bytes, [](uint8_t byte) { return byte != 0; }));
    EXPECT_EQ(lit, marks.size() + 1); // nothing else, nothing moved
}

// The whole size is compared: 4 GiB + 16 bytes must not pass as 16 bytes.
TEST_F(FileLoad, SizesAboveTheLimitAreRefused) {
    for (const off_t too_large : {off_t{FILE_SIZE_LIMIT} + 1, (off_t{1} << 32) + 16,
                                  (off_t{1} << 32) + FILE_SIZE_LIMIT, off_t{1} << 40}) {
        SCOPED_TRACE(too_large);
        EXPECT_EQ(load_file(sparse_file(too_large).c_str(), image, size), ERR_TOO_LARGE);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(size, 0u);
    }
}

TEST_F(FileLoad, MissingFileCannotBeOpened) {
    EXPECT_EQ(load_file((dir + "/missing").c_str(), image, size), ERR_OPEN);
    EXPECT_EQ(image, nullptr);
}

// A directory opens but cannot be read as a file; how it fails depends on the file system.
TEST_F(FileLoad, DirectoryIsRefused) {
    const Status status = load_file(dir.c_str(), image, size);
    EXPECT_TRUE(status == ERR_READ || status == ERR_TOO_LARGE) << status;
    EXPECT_EQ(image, nullptr);
}

} // namespace
