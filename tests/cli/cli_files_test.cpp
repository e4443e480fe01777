// The output is written whole or not at all, beside its final name; the input loads as the
// viewer loads it, and each failure says which file and why.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cli/cli_files.h"
#include "cli/cli_report.h"

namespace {

// Each test gets a fresh directory of its own, so entries() shows exactly what the code under test
// left there. A loaded image belongs to the fixture, which frees it.
class CliFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pixgrub-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::free(image);
        // Write permission comes back first because a test makes a directory with mode 0500, and
        // rm could not remove anything that had landed inside it.
        EXPECT_EQ(std::system(("chmod -R u+w " + dir + " && rm -rf " + dir).c_str()), 0);
    }

    static void write(const std::string &path, const std::string &bytes) {
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // when the caller goes on.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string, not as an error.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The order is whatever readdir gives, so tests compare names only when one is expected and
    // otherwise just the count.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR *listing = opendir(dir.c_str());
        while (const dirent *entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(listing);
        return names;
    }

    std::string dir;
    uint8_t *image = nullptr;
    uint32_t size = 0;
};

TEST_F(CliFiles, WritesTheWholeFileUnderItsNameWithTheUsualMode) {
    const std::string out = dir + "/out.png";
    // The old text is longer on purpose: "new" written over it in place, without truncation, would
    // read back as "new contents".
    write(out, "old contents");
    ASSERT_EQ(write_file_atomically("prog", out.c_str(), "new", 3), EXIT_CLI_OK);
    EXPECT_EQ(read(out), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.png"});
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0644; a file left at mkstemp's 0600 would fail.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(CliFiles, OutputIsHiddenBesideItsNameUntilCommitted) {
    const std::string out = dir + "/picture.png";
    CliOutput output;
    ASSERT_EQ(cli_output_open("prog", out.c_str(), output), EXIT_CLI_OK);
    std::fputs("partial", output.stream);
    // Listed before the commit: the single entry must be the temporary, and rfind at position 0
    // makes the check a prefix match.
    const std::vector<std::string> during = entries();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".picture.png.", 0), 0u) << during[0];
    ASSERT_EQ(cli_output_commit("prog", output), EXIT_CLI_OK);
    EXPECT_EQ(read(out), "partial");
}

TEST_F(CliFiles, DiscardLeavesTheOldFileAndNoTemporary) {
    const std::string out = dir + "/out.png";
    write(out, "old contents");
    CliOutput output;
    ASSERT_EQ(cli_output_open("prog", out.c_str(), output), EXIT_CLI_OK);
    std::fputs("half a pic", output.stream);
    cli_output_discard(output);
    EXPECT_EQ(read(out), "old contents");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.png"});
}

struct OutputFailure {
    const char *name;
    std::string out; // relative to the test directory
    // Tail of the expected line, starting where the test directory's path ends.
    std::string message;
};

TEST_F(CliFiles, UnwritableOutputsAreReportedAndLeaveNothing) {
    // Mode 0500 lets the owner enter the directory but not create a file in it.
    ASSERT_EQ(mkdir((dir + "/locked").c_str(), 0500), 0);
    ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0700), 0);
    const OutputFailure cases[] = {
        {"missing directory", "/none/out.png", "/none/out.png': No such file or directory"},
        {"read-only directory", "/locked/out.png", "/locked/out.png': Permission denied"},
        {"a directory in the way", "/taken", "/taken': Is a directory"},
    };
    for (const OutputFailure &c : cases) {
        if (c.out == "/locked/out.png" && geteuid() == 0)
            continue; // root writes anywhere
        const std::string out = dir + c.out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(write_file_atomically("prog", out.c_str(), "x", 1), EXIT_CLI_OUTPUT) << c.name;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(message.rfind("prog: cannot write '", 0), 0u) << message;
        EXPECT_NE(message.find(c.message + "\n"), std::string::npos) << message;
    }
    EXPECT_EQ(entries().size(), 2u); // locked and taken, nothing beside them
}

TEST_F(CliFiles, AnEndingSignalLeavesNoTemporaryFile) {
    const std::string out = dir + "/out.png";
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        // The signal has to end a process, so a child takes it and the parent checks the directory
        // afterwards.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CliOutput output;
            if (cli_output_open("prog", out.c_str(), output) == EXIT_CLI_OK) {
                std::fputs("half a picture", output.stream);
                // Flushing puts bytes into the file itself, so the signal arrives with a partly
                // written output on disk.
                std::fflush(output.stream);
                raise(signal_number);
            }
            // Reached if the open failed or the signal did not kill; the parent then sees a normal
            // exit and fails the check. _exit also keeps the child from running the fixture's
            // TearDown.
            _exit(99);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Death by the signal itself is required: cleaning up and then calling exit would not
        // pass.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        EXPECT_TRUE(entries().empty()) << signal_number;
    }
}

TEST_F(CliFiles, DashIsStandardOutput) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_file_atomically("prog", "-", "to stdout", 9), EXIT_CLI_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout");
    EXPECT_TRUE(entries().empty());
}

TEST_F(CliFiles, LoadsTheInputWhole) {
    const std::string path = dir + "/data";
    // The explicit length keeps the leading zero byte; built from the bare literal, the string
    // would be empty.
    write(path, std::string("\x00\x01\xff", 3));
    ASSERT_EQ(cli_load_input("prog", path.c_str(), image, size), EXIT_CLI_OK);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(image[2], 0xff);
}

TEST_F(CliFiles, UnreadableInputsSayWhichAndWhy) {
    const std::string missing = dir + "/missing";
    // A directory can be opened for reading and fails only at the read, hence "cannot read" where
    // the missing file gives "cannot open".
    const std::string directory = dir;
    const std::string huge = dir + "/huge";
    std::FILE *file = std::fopen(huge.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // 1 << 29 is 536870912, one byte over the limit in the message. ftruncate sets the size
    // without writing that much data.
    ASSERT_EQ(ftruncate(fileno(file), off_t{1} << 29), 0);
    std::fclose(file);
    const std::pair<std::string, std::string> cases[] = {
        {missing, "prog: cannot open '" + missing + "': No such file or directory\n"},
        {directory, "prog: cannot read '" + directory + "': Is a directory\n"},
        {huge, "prog: '" + huge + "' is too large: more than 536870911 bytes\n"},
    };
    for (const auto &[path, message] : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(cli_load_input("prog", path.c_str(), image, size), EXIT_CLI_INPUT) << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
        // The pointer must still be null after a failure, as the next case and TearDown both use
        // it.
        EXPECT_EQ(image, nullptr);
    }
}

} // namespace
