// pixgrub-export as users run it: every bad option and every unreadable input or unwritable
// output gives its message on standard error, its exit status, and leaves OUT as it was with
// nothing beside it; a good run replaces OUT whole, also on standard output.
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "export/png_decode.h"
#include "support/fbsim_client.h"

namespace {

// A run that did not exit by itself keeps status -1, a value no test expects.
struct Result {
    int status = -1;
    std::string out; // standard output
    std::string err; // standard error
};

// A file that cannot be opened reads as an empty string, the same as an empty one.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Wraps the text in single quotes, where the shell takes every character literally except the
// quote itself. That one closes the quoting, adds an escaped quote and opens it again, so it's
// becomes 'it'\''s'. An empty argument becomes '' and still counts as an argument.
std::string shell_quoted(const std::string &text) {
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// The commands run in work, while the files that catch their output sit one level up in dir, so
// capturing never changes what listing() sees.
class ExportCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        work = dir.path + "/work";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((work + "/sub").c_str(), 0755), 0);
        // 1000 equal bytes make the sizes easy to check: the failure table uses offset 1000 as the
        // end of the file, and 100 gray8 pixels to a row give 10 rows.
        write("data.bin", std::string(1000, '\x5a'));
        write("empty.bin", "");
        // Not a PNG on purpose: if a failing run touches OUT at all, the text no longer matches.
        write("out.png", "the old picture");
        // One byte past the viewer's limit, without taking the space.
        ASSERT_EQ(truncate((work + "/data.bin").c_str(), 1000), 0);
        const int fd = open((work + "/huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // 0x20000000 is 536870912, one more than the 536870911 bytes named in the message for
        // huge.bin.
        ASSERT_EQ(ftruncate(fd, off_t{0x20000000}), 0);
        close(fd);
        // Has to come last, after every file and directory above exists, or each later comparison
        // would differ.
        before = listing();
    }

    // The stream is a temporary, so the bytes are flushed and the file closed when the statement
    // ends, before any command can read it.
    void write(const std::string &name, const std::string &bytes) {
        std::ofstream(work + "/" + name, std::ios::binary) << bytes;
    }

    // The set makes the order of readdir irrelevant. The entries "." and ".." are kept, which does
    // no harm because both sides of a comparison hold them.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        DIR *entries = opendir(work.c_str());
        while (const dirent *entry = readdir(entries))
            names.insert(entry->d_name);
        closedir(entries);
        return names;
    }

    // Runs the command in the work directory; stdout_to replaces the capture of its output.
    Result run(const std::vector<std::string> &args, const std::string &stdout_to = "") {
        // The cd lets the tests use short relative names, which come back unchanged in the
        // messages. With exec the command takes the place of the shell, so a death by signal
        // reaches std::system as such and not as an ordinary exit status of the shell.
        std::string command =
            "cd " + shell_quoted(work) + " && exec " + shell_quoted(PIXGRUB_EXPORT);
        for (const std::string &arg : args)
            command += " " + shell_quoted(arg);
        const std::string out = dir.path + "/stdout";
        const std::string err = dir.path + "/stderr";
        // stdout_to goes into the command unquoted, so it must be a plain path such as /dev/full.
        // The out file is then not written by this run, and the out member of the result says
        // nothing about it. Otherwise the redirections empty both files first, so nothing from an
        // earlier run remains.
        command +=
            " >" + (stdout_to.empty() ? shell_quoted(out) : stdout_to) + " 2>" + shell_quoted(err);
        const int status = std::system(command.c_str());
        return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
    }

    TempDir dir;
    std::string work;
    // The names in work once SetUp is done; a leftover temporary file or a vanished OUT shows up
    // as a difference from this set.
    std::set<std::string> before;
};

// One command line that must fail. The message is kept without the program's prefix and the final
// newline, which the test adds.
struct Failure {
    std::vector<std::string> args;
    int status;
    std::string message; // after "pixgrub-export: "
};

// Status 1 stands for bad options and impossible sizes, 2 for input, 3 for output and 4 for
// nothing to draw. Several rows sit just past a limit: offset 4294967296 is one more than 32 bits
// hold, and at offset 997 only 3 of the 1000 bytes remain where an xrgb8888 pixel takes 4. The
// zoom row counts 256 * 5000 pixels by 5000 lines by 4 bytes, which is 25600000000.
const Failure failures[] = {
    // Values
    {{"-w", "0", "data.bin", "out.png"}, 1, "width must be at least 1: '0'"},
    {{"-w", "12a", "data.bin", "out.png"}, 1, "width must be a number: '12a'"},
    {{"--width=-5", "data.bin", "out.png"}, 1, "width must be a number: '-5'"},
    {{"-o", "0x", "data.bin", "out.png"}, 1, "offset must be a number: '0x'"},
    {{"-o", "4294967296", "data.bin", "out.png"}, 1, "offset must be a number: '4294967296'"},
    {{"-b", "8", "data.bin", "out.png"}, 1, "bit must be 7 to 0: '8'"},
    {{"--bit", "x", "data.bin", "out.png"}, 1, "bit must be 7 to 0: 'x'"},
    {{"-z", "0", "data.bin", "out.png"}, 1, "zoom must be at least 1: '0'"},
    {{"-n", "0", "data.bin", "out.png"}, 1, "rows must be at least 1: '0'"},
    {{"-f", "gray3", "data.bin", "out.png"},
     1,
     "format must be 0 to 8, a format's name or its short name: 'gray3'"},
    {{"-f", "9", "data.bin", "out.png"},
     1,
     "format must be 0 to 8, a format's name or its short name: '9'"},
    {{"--screen", "640", "data.bin", "out.png"},
     1,
     "screen must be WIDTHxHEIGHT, both at least 1: '640'"},
    {{"--screen", "0x480", "data.bin", "out.png"},
     1,
     "screen must be WIDTHxHEIGHT, both at least 1: '0x480'"},
    // Options and arguments
    {{"--bogus", "data.bin", "out.png"}, 1, "unknown option: '--bogus'"},
    {{"-q", "data.bin", "out.png"}, 1, "unknown option: '-q'"},
    {{"data.bin", "out.png", "-w"}, 1, "option needs a value: '-w'"},
    {{"--hex", "data.bin", "out.png"}, 1, "--hex needs --screen"},
    {{"--help-screen", "data.bin", "out.png"}, 1, "--help-screen needs --screen"},
    {{"--screen", "640x480", "--sheet", "data.bin", "out.png"},
     1,
     "--screen and --sheet cannot go together"},
    {{"--screen", "640x480", "-n", "5", "data.bin", "out.png"},
     1,
     "--rows does not go with --screen: the screen sets the rows"},
    {{}, 1, "missing FILE and OUT.png"},
    {{"data.bin"}, 1, "missing OUT.png"},
    {{"data.bin", "out.png", "extra"}, 1, "one FILE and one OUT.png only: 'extra'"},
    // Images too large, screens too small
    {{"-w", "3000000", "data.bin", "out.png"},
     1,
     "image too wide, at most 2097152 pixels: width 3000000 at zoom 1 makes 3000000"},
    {{"-z", "5000", "data.bin", "out.png"},
     1,
     "zoom too large for width 256: one row of 5000 lines would need 25600000000 bytes: "
     "'5000'"},
    {{"--screen", "5000x5000", "data.bin", "out.png"},
     1,
     "screen too large, at most 8388608 pixels: '5000x5000'"},
    {{"--screen", "100x100", "data.bin", "out.png"},
     1,
     "the overlay does not fit a screen of 100x100"},
    {{"--screen", "400x400", "--help-screen", "data.bin", "out.png"},
     1,
     "the overlay does not fit a screen of 400x400"},
    // Input
    {{"missing.bin", "out.png"}, 2, "cannot open 'missing.bin': No such file or directory"},
    {{"sub", "out.png"}, 2, "cannot read 'sub': Is a directory"},
    {{"huge.bin", "out.png"}, 2, "'huge.bin' is too large: more than 536870911 bytes"},
    // Nothing to draw
    {{"empty.bin", "out.png"},
     4,
     "nothing to draw: offset 0 is at the end of the file or past it (0 bytes)"},
    {{"-o", "1000", "data.bin", "out.png"},
     4,
     "nothing to draw: offset 1000 is at the end of the file or past it (1000 bytes)"},
    {{"-f", "xrgb8888", "-o", "997", "data.bin", "out.png"},
     4,
     "nothing to draw: not one whole pixel of 32 Bit (XRGB 8888) after offset 997 bit 7"},
    // Output
    {{"data.bin", "none/out.png"}, 3, "cannot write 'none/out.png': No such file or directory"},
    {{"data.bin", "sub"}, 3, "cannot write 'sub': Is a directory"},
};

// All rows share one work directory, which works because no failure may change it. A row that does
// change it makes the rows after it fail too, so the first one reported is the one to look at.
TEST_F(ExportCommand, EachFailureSaysWhatAndLeavesOutAlone) {
    for (const Failure &f : failures) {
        // The arguments joined by spaces, to tell which row failed; for the row without arguments
        // this is empty.
        std::string shown;
        for (const std::string &arg : f.args)
            shown += arg + " ";
        const Result result = run(f.args);
        EXPECT_EQ(result.status, f.status) << shown;
        EXPECT_EQ(result.err, "pixgrub-export: " + f.message + "\n") << shown;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(read_file(work + "/out.png"), "the old picture") << shown;
        EXPECT_EQ(listing(), before) << shown;
    }
}

// On Linux every write to /dev/full fails with "No space left on device", which gives an output
// error without filling a disk.
TEST_F(ExportCommand, FullStandardOutputIsAnOutputFailure) {
    const Result result = run({"data.bin", "-"}, "/dev/full");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err,
              "pixgrub-export: cannot write standard output: No space left on device\n");
    // The help text is output too, so losing it must not end with status 0.
    EXPECT_EQ(run({"--help"}, "/dev/full").status, 3);
}

TEST_F(ExportCommand, ReplacesOutWholeOrWritesStandardOutput) {
    const Result to_file = run({"-f", "gray8", "-w", "100", "data.bin", "out.png"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.err, "");
    // The same names as before: OUT was replaced, and no temporary file stayed beside it.
    EXPECT_EQ(listing(), before);
    const DecodedPng image = decode_png_file(work + "/out.png");
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, 100u);
    EXPECT_EQ(image.height, 10u);
    // In gray8 each byte is one pixel with the value in all three colours, so 0x5a becomes
    // 0x5a5a5a.
    EXPECT_EQ(image.pixels, std::vector<uint32_t>(1000, 0x5a5a5a));

    const Result to_stdout = run({"-f", "gray8", "-w", "100", "data.bin", "-"});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    // The two ways out must agree byte for byte, not just in their pixels.
    EXPECT_EQ(to_stdout.out, read_file(work + "/out.png"));
    struct stat info {};
    ASSERT_EQ(stat((work + "/out.png").c_str(), &info), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    // OUT must have the mode of an ordinarily created file, 0644 under a mask of 022. A
    // replacement left with the 0600 of a private temporary file would fail here.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ExportCommand, HelpAndVersion) {
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 looks only at the start, so this asks whether the text begins with the
    // usage line.
    EXPECT_EQ(help.out.rfind("Usage: pixgrub-export [OPTIONS] FILE OUT.png\n", 0), 0u);
    EXPECT_NE(help.out.find("  4  the view has nothing to draw\n"), std::string::npos);
    EXPECT_EQ(help.err, "");
    // Help given first wins over the unknown option after it, which alone would end with status 1.
    EXPECT_EQ(run({"-h", "--bogus"}).status, 0);
    const Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "pixgrub-export (pixgrub) 0.1.0\n");
}

} // namespace
