#include "support/viewer_driver.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fbsim.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sanitized programs must accept a library loaded ahead of their runtime, and the
// tests of a failed allocation need a null pointer rather than an abort.
constexpr const char *ASAN_DEFAULTS = "verify_asan_link_order=0:allocator_may_return_null=1";
constexpr const char *TSAN_DEFAULTS = "allocator_may_return_null=1";

// A program that itself exits with 127 looks the same; the message in the stderr file tells the
// two apart.
constexpr int CHILD_SETUP_FAILED = 127;
constexpr const char *STDERR_FILE = "stderr";

// Retries a test until it holds or the time is up.
template <typename Test> bool wait_until(Test test, Timeout timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The test runs before the clock is looked at, so it gets one try even with a timeout of
        // zero.
        if (test())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// ---- Setting up the run ----

bool write_files(const std::string &dir,
                 const std::vector<std::pair<std::string, std::string>> &files) {
    for (const auto &[name, content] : files) {
        std::ofstream file(dir + "/" + name, std::ios::binary | std::ios::trunc);
        file << content;
        // A file that could not be opened is caught here as well, since writing to it leaves the
        // stream in a failed state.
        if (!file)
            return false;
    }
    return true;
}

// A FIFO, a socket (bound, then closed: the name stays) or a directory.
bool make_special_files(const std::string &dir,
                        const std::vector<std::pair<std::string, SpecialFile>> &files) {
    for (const auto &[name, kind] : files) {
        const std::string path = dir + "/" + name;
        if (kind == SPECIAL_FIFO && mkfifo(path.c_str(), 0644) != 0)
            return false;
        if (kind == SPECIAL_DIRECTORY && mkdir(path.c_str(), 0755) != 0)
            return false;
        if (kind == SPECIAL_SOCKET) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path needs room for its terminating zero: Linux has 108 bytes here, so 107
            // characters is the longest that fits.
            if (path.size() >= sizeof address.sun_path)
                return false;
            std::strcpy(address.sun_path, path.c_str());
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool bound =
                fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
            if (fd >= 0)
                close(fd);
            if (!bound)
                return false;
        }
    }
    return true;
}

// Inherited variables that the driver sets itself are dropped, so the child sees neither the test
// process's own values nor a name twice. The equals sign is part of the match: a variable called
// LD_PRELOAD_X is kept.
bool is_replaced(const char *variable) {
    return std::strncmp(variable, "FBSIM_", 6) == 0 ||
           std::strncmp(variable, "LD_PRELOAD=", 11) == 0 ||
           std::strncmp(variable, "ASAN_OPTIONS=", 13) == 0 ||
           std::strncmp(variable, "TSAN_OPTIONS=", 13) == 0;
}

// The caller's options come last, so that they win over the defaults.
std::string sanitizer_options(const char *name, const char *defaults) {
    const char *given = std::getenv(name);
    std::string options = std::string(name) + "=" + defaults;
    // An empty variable counts as unset, which avoids a trailing colon.
    if (given != nullptr && *given != '\0')
        options += std::string(":") + given;
    return options;
}

// Without preload the child still loses any inherited LD_PRELOAD and FBSIM_ variables, so it runs
// on the real system calls. The entries in options.env are appended with no look at names already
// in the list.
std::vector<std::string> child_environment(const ViewerOptions &options,
                                           const std::string &fbsim_dir) {
    std::vector<std::string> env;
    for (char **variable = environ; *variable != nullptr; ++variable)
        if (!is_replaced(*variable))
            env.emplace_back(*variable);
    env.push_back(sanitizer_options("ASAN_OPTIONS", ASAN_DEFAULTS));
    env.push_back(sanitizer_options("TSAN_OPTIONS", TSAN_DEFAULTS));
    if (options.preload) {
        env.push_back("LD_PRELOAD=" + fbsim_library());
        for (std::string &variable : fbsim_environment(options.screen, fbsim_dir))
            env.push_back(std::move(variable));
    }
    env.insert(env.end(), options.env.begin(), options.env.end());
    return env;
}

// The result points into the strings, which must stay alive and unchanged until exec. The closing
// null is how execve finds the end.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> result;
    for (std::string &text : strings)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// openpty takes no close-on-exec flag, so both ends get it afterwards.
void set_cloexec(int fd) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The pty's defaults, but output bytes as written (no CR before each LF).
bool open_terminal(Viewer &viewer, const ViewerOptions &options) {
    winsize size{};
    size.ws_row = options.rows;
    size.ws_col = options.columns;
    if (openpty(&viewer.master, &viewer.slave, nullptr, nullptr, &size) != 0)
        return false;
    set_cloexec(viewer.master);
    set_cloexec(viewer.slave);
    termios settings{};
    tcgetattr(viewer.slave, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    // Given settings replace the whole set, including the output change made just above.
    if (options.has_termios)
        settings = options.start_termios;
    if (tcsetattr(viewer.slave, TCSANOW, &settings) != 0)
        return false;
    // Read back instead of copied, because tcsetattr reports success even when only part of the
    // settings took effect.
    return tcgetattr(viewer.slave, &viewer.termios_before) == 0;
}

// Returns descriptor 0 for the program, or -1 on failure. The slave and the pipe ends belong to
// the viewer, while the one for /dev/null is the caller's to close.
int open_stdin(Viewer &viewer) {
    if (viewer.stdin_mode == STDIN_NULL)
        return open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (viewer.stdin_mode == STDIN_TERMINAL)
        return viewer.slave;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    // The viewer keeps the read end too: waiting_input asks it how many bytes are still unread.
    viewer.input_read = ends[0];
    viewer.input_write = ends[1];
    return ends[0];
}

// Descriptor 1 of the program; -1 when it is to be closed. The pipe's read end is closed
// at once, so the program's writes find no reader.
int open_stdout(const Viewer &viewer) {
    if (viewer.stdout_mode == STDOUT_TERMINAL)
        return viewer.slave;
    if (viewer.stdout_mode == STDOUT_FULL)
        return open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (viewer.stdout_mode == STDOUT_CLOSED)
        return -1;
    int ends[2];
    // A failed pipe needs a value other than -1, which already means closed on purpose.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -2;
    close(ends[0]);
    return ends[1];
}

// Uses only write and _exit, which are allowed after a fork in a threaded process. _exit also
// skips exit handlers and buffered output inherited from the test.
void child_fail(const char *what) {
    const char *text = "viewer driver: the child could not be set up: ";
    (void)!write(2, text, std::strlen(text));
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, "\n", 1);
    _exit(CHILD_SETUP_FAILED);
}

// Between fork and exec: only calls that are safe in the child of a threaded process.
[[noreturn]] void run_child(const Viewer &viewer, int stdin_fd, int stdout_fd, int stderr_fd,
                            char **argv, char **envp) {
    // Done first, so that later failures can leave their message in the stderr file; a failure
    // here shows only in the exit status.
    if (dup2(stderr_fd, 2) < 0)
        _exit(CHILD_SETUP_FAILED);
    // A process can take a controlling terminal only as the leader of a session without one, so
    // setsid comes first. It also makes the session id equal to the pid, which
    // viewer_session_processes relies on.
    if (setsid() < 0 || ioctl(viewer.slave, TIOCSCTTY, 0) != 0)
        child_fail("no controlling terminal");
    // The copies made by dup2 lose the close-on-exec flag and so survive the exec.
    if (dup2(stdin_fd, 0) < 0 || (stdout_fd >= 0 && dup2(stdout_fd, 1) < 0))
        child_fail("dup2");
    if (stdout_fd < 0)
        close(1);
    // The test process may ignore or block signals that the program must receive.
    sigset_t none;
    // Both the blocked mask and ignored signals would otherwise pass through exec.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The calls for SIGKILL and SIGSTOP fail, which does no harm: those two cannot be changed from
    // their default.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        signal(signal_number, SIG_DFL);
    // Leaves the program with descriptors 0 to 2 only, including against those that the test
    // opened without close-on-exec.
    close_range(3, ~0u, 0);
    // File arguments such as data.bin are relative to this directory. A relative program path
    // would be looked up here too, as the exec follows.
    if (chdir(viewer.work_dir.c_str()) != 0)
        child_fail("chdir");
    execve(argv[0], argv, envp);
    // Reached only when execve failed, since on success it does not return.
    child_fail("execve");
    _exit(CHILD_SETUP_FAILED);
}

// ---- Output ----

void append_output(Viewer &viewer, const char *bytes, size_t count) {
    // The drainer thread appends while the test's thread may be copying the output.
    std::lock_guard<std::mutex> guard(viewer.output_lock);
    viewer.output.append(bytes, count);
}

// Reads whatever waits on the master; false once the terminal is gone.
bool read_available(Viewer &viewer, int wait_ms) {
    pollfd ready{viewer.master, POLLIN, 0};
    // A timeout or an interrupted poll means nothing yet, not the end, so the caller goes on.
    if (poll(&ready, 1, wait_ms) <= 0)
        return true;
    char bytes[4096];
    const ssize_t count = read(viewer.master, bytes, sizeof bytes);
    if (count > 0)
        append_output(viewer, bytes, static_cast<size_t>(count));
    // Zero bytes or another error ends the reading; Linux reports EIO on the master once no slave
    // is open.
    return count > 0 || (count < 0 && (errno == EINTR || errno == EAGAIN));
}

// Runs in its own thread, because a program writing to a terminal that nobody reads would block
// when the buffer fills. The 10 ms wait bounds how long stopping takes.
void drain(Viewer *viewer) {
    while (!viewer->stop_draining.load() && read_available(*viewer, 10)) {
    }
}

// Can be called again, as a joined thread is no longer joinable. It must run before the master is
// closed, or the thread could poll a number that has been reused.
void stop_drainer(Viewer &viewer) {
    viewer.stop_draining.store(true);
    if (viewer.drainer.joinable())
        viewer.drainer.join();
}

// After the end, the rest that the program wrote still waits in the terminal.
void drain_rest(Viewer &viewer) {
    // From here on this thread is the only reader of the master.
    stop_drainer(viewer);
    if (viewer.master < 0)
        return;
    fcntl(viewer.master, F_SETFL, fcntl(viewer.master, F_GETFL) | O_NONBLOCK);
    for (;;) {
        pollfd ready{viewer.master, POLLIN, 0};
        // With no wait, an idle master means that everything has been collected.
        if (poll(&ready, 1, 0) <= 0 || !read_available(viewer, 0))
            return;
    }
}

// ---- Ending ----

ViewerEnd end_from_status(int status) {
    // An exit with 3 gives exited, 3 and signal 0; death by SIGINT gives not exited, -1 and signal
    // 2.
    ViewerEnd end;
    end.exited = WIFEXITED(status);
    end.exit_status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// Assigning the end replaces all its fields, so the timeout mark and the terminal settings are
// filled in afterwards. The settings are read from the viewer's own slave, which stays open after
// the program has gone.
void record_end(Viewer &viewer, int status, bool timed_out) {
    viewer.end = end_from_status(status);
    viewer.end.timed_out = timed_out;
    tcgetattr(viewer.slave, &viewer.end.termios_after);
    viewer.ended = true;
    drain_rest(viewer);
}

// Must not be called once the end is recorded, as the pid may then belong to another process.
// While the program runs, waitpid gives 0 and this returns false.
bool reap(Viewer &viewer) {
    int status = 0;
    const pid_t done = waitpid(viewer.pid, &status, WNOHANG);
    if (done != viewer.pid)
        return false;
    record_end(viewer, status, false);
    return true;
}

// SIGKILL cannot be caught, so the wait needs no time limit; a signal to the test process merely
// restarts it. The end is marked as timed out.
void kill_and_reap(Viewer &viewer) {
    kill(viewer.pid, SIGKILL);
    int status = 0;
    while (waitpid(viewer.pid, &status, 0) < 0 && errno == EINTR) {
    }
    record_end(viewer, status, true);
}

// Setting -1 makes a second close do nothing, so closing early and destroying the viewer later go
// together.
void close_fd(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// ---- Input ----

// Bytes written but not yet read by the program.
int waiting_input(const Viewer &viewer) {
    // The count stays 0 when there is no descriptor or it cannot be asked.
    int count = 0;
    const int fd = viewer.stdin_mode == STDIN_PIPE ? viewer.input_read : viewer.slave;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0)
        return 0;
    return count;
}

// The terminal hands written bytes on to its input queue a moment later; an empty queue
// counts as read once bytes were seen in it or it stayed empty for a while. A program
// that has ended reads nothing more.
bool wait_until_read(Viewer &viewer, Timeout timeout) {
    constexpr auto SETTLE = std::chrono::milliseconds(20);
    const auto start = Clock::now();
    bool seen = false;
    bool read = false;
    wait_until(
        [&] {
            // The check of ended keeps reap from waiting twice for the same process; a program
            // that ends during the wait is recorded here.
            const bool over = viewer.ended || reap(viewer);
            const int waiting = waiting_input(viewer);
            seen = seen || waiting > 0;
            // An empty queue 5 ms after the start proves nothing if no byte was seen; at 20 ms it
            // counts as read.
            read = waiting == 0 && (seen || over || Clock::now() - start >= SETTLE);
            return read || over;
        },
        timeout);
    // Not the result of the wait: a program that ended with bytes still in the queue stops the
    // loop but gives false.
    return read;
}

} // namespace

// ---- Starting ----

std::string pixgrub_binary() {
    return PIXGRUB_BINARY;
}

std::string fbsim_library() {
    return FBSIM_LIBRARY;
}

// Gives null, after a message on stderr, when any step fails; the viewer's destructor then
// releases what was already opened.
std::unique_ptr<Viewer> viewer_start(const ViewerOptions &options) {
    auto viewer = std::make_unique<Viewer>();
    viewer->stdin_mode = options.stdin_mode;
    viewer->stdout_mode = options.stdout_mode;
    viewer->fbsim_dir = viewer->root.path + "/fbsim";
    viewer->log.path = viewer->fbsim_dir + "/" + fbsim::LOG_FILE;
    viewer->work_dir = viewer->root.path + "/work";
    if (viewer->root.path.empty() || mkdir(viewer->fbsim_dir.c_str(), 0755) != 0 ||
        mkdir(viewer->work_dir.c_str(), 0755) != 0 ||
        !write_files(viewer->work_dir, options.files) ||
        !make_special_files(viewer->work_dir, options.special_files)) {
        std::fprintf(stderr, "viewer driver: no run directory\n");
        return nullptr;
    }
    std::vector<std::string> args{options.program.empty() ? pixgrub_binary() : options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env = child_environment(options, viewer->fbsim_dir);
    std::vector<char *> argv = pointers(args);
    std::vector<char *> envp = pointers(env);
    const std::string stderr_path = viewer->root.path + "/" + STDERR_FILE;
    const int stderr_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The terminal comes first because stdin or stdout may be its slave. If it fails, -1 and -2
    // carry the failure on without opening more.
    const int stdin_fd = open_terminal(*viewer, options) ? open_stdin(*viewer) : -1;
    const int stdout_fd = stdin_fd >= 0 ? open_stdout(*viewer) : -2;
    // A stdout of -1 is right only when it was asked to be closed; otherwise opening /dev/full has
    // failed.
    if (stderr_fd < 0 || stdin_fd < 0 || stdout_fd == -2 ||
        (stdout_fd < 0 && options.stdout_mode != STDOUT_CLOSED)) {
        std::fprintf(stderr, "viewer driver: no terminal or no stdin: %s\n", std::strerror(errno));
        return nullptr;
    }
    // Arguments and environment are complete before this point, since allocating memory in the
    // child of a threaded process can hang.
    viewer->pid = fork();
    if (viewer->pid == 0)
        run_child(*viewer, stdin_fd, stdout_fd, stderr_fd, argv.data(), envp.data());
    // The child has its own copies. The slave and the pipe's read end are spared below because the
    // viewer still uses and later closes them.
    close(stderr_fd);
    if (stdout_fd >= 0 && stdout_fd != viewer->slave)
        close(stdout_fd);
    if (stdin_fd != viewer->slave && stdin_fd != viewer->input_read)
        close(stdin_fd);
    if (viewer->pid < 0) {
        std::fprintf(stderr, "viewer driver: fork failed\n");
        return nullptr;
    }
    viewer->drainer = std::thread(drain, viewer.get());
    return viewer;
}

// The order matters: killing reads the terminal settings and the last output, so it needs both
// ends open, and the drainer must stop before they close. The test on pid also covers a failed
// fork, where kill with -1 would reach every process that the user may signal.
Viewer::~Viewer() {
    if (pid > 0 && !ended)
        kill_and_reap(*this);
    stop_drainer(*this);
    close_fd(master);
    close_fd(slave);
    close_fd(input_write);
    close_fd(input_read);
}

// ---- Input ----

bool viewer_send(Viewer &viewer, std::string_view bytes, Timeout timeout) {
    // Keys go to the master, as from a keyboard, unless stdin is a pipe. With stdin on /dev/null
    // there is no reader to wait for, so a complete write is enough.
    const int fd = viewer.stdin_mode == STDIN_PIPE ? viewer.input_write : viewer.master;
    if (fd < 0)
        return false;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    return viewer.stdin_mode == STDIN_NULL || wait_until_read(viewer, timeout);
}

// Each key must be read before the next is sent, and the pause after it keeps keys from arriving
// together. The first failure stops the rest.
bool viewer_send_keys(Viewer &viewer, const std::vector<std::string> &keys, Timeout pause,
                      Timeout timeout) {
    for (const std::string &key : keys) {
        if (!viewer_send(viewer, key, timeout))
            return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

namespace {

// Bytes the process has read so far, or -1.
long long bytes_read(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar:", 0) == 0)
            return std::strtoll(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

// For a program that reads the terminal while its stdin is something else: it watches the
// process's read counter instead of an input queue. Other reads by the program raise that counter
// too.
bool viewer_type_key(Viewer &viewer, std::string_view key, Timeout timeout) {
    // Taken before the write, or a quick read would already be in the starting value.
    const long long before = bytes_read(viewer.pid);
    if (before < 0 || viewer.master < 0 ||
        write(viewer.master, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
        return false;
    // From 5000 bytes, a three-byte arrow key waits for 5003.
    const long long wanted = before + static_cast<long long>(key.size());
    return wait_until([&] { return bytes_read(viewer.pid) >= wanted; }, timeout);
}

// The program sees the end of its input once it has read what is left in the pipe.
void viewer_close_input(Viewer &viewer) {
    close_fd(viewer.input_write);
}

// Closing the master makes the kernel hang up the terminal, which sends SIGHUP to the session
// leader. Nothing can be typed on it or read from it afterwards.
void viewer_hang_up(Viewer &viewer) {
    stop_drainer(viewer);
    close_fd(viewer.master);
    close_fd(viewer.slave);
}

void viewer_signal(Viewer &viewer, int signal_number) {
    // After the end the pid may have been given to another process.
    if (!viewer.ended)
        kill(viewer.pid, signal_number);
}

// ---- Waiting ----

bool viewer_wait_frames(Viewer &viewer, unsigned count, Timeout timeout) {
    // The count starts from the frames done at this call: with 5 done and a count of 2 it waits
    // for 7. A frame finished before the call does not help.
    const size_t target = viewer_frames_done(viewer) + count;
    return wait_until([&] { return viewer_frames_done(viewer) >= target; }, timeout);
}

// Searches everything written since the start, so text that appeared earlier satisfies it at once.
bool viewer_wait_output(Viewer &viewer, std::string_view text, Timeout timeout) {
    return wait_until([&] { return viewer_output(viewer).find(text) != std::string::npos; },
                      timeout);
}

bool viewer_wait_raw(Viewer &viewer, Timeout timeout) {
    return wait_until(
        [&] {
            const termios now = viewer_termios_now(viewer);
            return (now.c_lflag & (ICANON | ECHO)) == 0;
        },
        timeout);
}

// Counts from the start of the log, unlike viewer_wait_frames, which counts from the call.
bool viewer_wait_log(Viewer &viewer, std::string_view op, size_t count, Timeout timeout) {
    return wait_until(
        [&] {
            std::lock_guard<std::mutex> guard(viewer.log_lock);
            log_reader_update(viewer.log);
            return log_count(viewer.log.entries, op) >= count;
        },
        timeout);
}

// A program still running at the time limit is killed and its end marked as timed out. Further
// calls return the same recorded end.
ViewerEnd viewer_wait_end(Viewer &viewer, Timeout timeout) {
    if (!viewer.ended && !wait_until([&] { return reap(viewer); }, timeout))
        kill_and_reap(viewer);
    return viewer.end;
}

// ---- Looking ----

std::string viewer_output(Viewer &viewer) {
    std::lock_guard<std::mutex> guard(viewer.output_lock);
    return viewer.output;
}

std::string viewer_stderr(const Viewer &viewer) {
    std::ifstream file(viewer.root.path + "/" + STDERR_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Frame viewer_frame(const Viewer &viewer) {
    return fbsim_read_frame(viewer.fbsim_dir);
}

// Brings the reader up to date first, so the copy holds what has been logged up to this call.
std::vector<LogEntry> viewer_log(const Viewer &viewer) {
    std::lock_guard<std::mutex> guard(viewer.log_lock);
    log_reader_update(viewer.log);
    return viewer.log.entries;
}

size_t viewer_frames_done(const Viewer &viewer) {
    std::lock_guard<std::mutex> guard(viewer.log_lock);
    log_reader_update(viewer.log);
    return viewer.log.frames;
}

// Finds the program and its descendants that stayed in its session, so a test can tell whether a
// helper process is left over.
std::vector<pid_t> viewer_session_processes(const Viewer &viewer) {
    std::vector<pid_t> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The process name stands in parentheses and may itself hold spaces or a closing one, so
        // the fields are counted from the last. In "12 (a b) S 1 12 12" they begin at S. A process
        // that vanished meanwhile gives an empty line and is skipped.
        const size_t end_of_name = line.rfind(')');
        if (end_of_name == std::string::npos)
            continue;
        std::istringstream fields(line.substr(end_of_name + 2));
        std::string state;
        long parent = 0, group = 0, session = 0;
        fields >> state >> parent >> group >> session;
        if (session == viewer.pid)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

termios viewer_termios_now(const Viewer &viewer) {
    termios now{};
    tcgetattr(viewer.slave, &now);
    return now;
}

void viewer_set_active_vt(Viewer &viewer, unsigned vt) {
    fbsim_set_active_vt(viewer.fbsim_dir, vt);
}

void viewer_set_active_vt_text(Viewer &viewer, const std::string &text) {
    fbsim_set_active_vt_text(viewer.fbsim_dir, text);
}

// ---- A whole run ----

ViewerRun run_viewer(const ViewerOptions &options, const std::vector<std::string> &keys,
                     Timeout timeout) {
    ViewerRun run;
    std::unique_ptr<Viewer> viewer = viewer_start(options);
    if (!viewer) {
        // Marks a run that never started; the other fields keep their initial values.
        run.keys_sent = false;
        return run;
    }
    run.termios_before = viewer->termios_before;
    if (!keys.empty()) {
        // Keys sent before raw mode would be echoed and held until the end of a line. A pipe has
        // no such mode, so nothing is waited for there.
        const bool ready =
            options.stdin_mode != STDIN_TERMINAL || viewer_wait_raw(*viewer, timeout);
        // If the keys could not be sent, the run still goes on to wait for the end and collect the
        // results.
        run.keys_sent = ready && viewer_send_keys(*viewer, keys, KEY_PAUSE, timeout);
    }
    // Comes before the output is copied, because recording the end also collects the last bytes
    // from the terminal.
    run.end = viewer_wait_end(*viewer, timeout);
    run.output = viewer_output(*viewer);
    run.stderr_text = viewer_stderr(*viewer);
    run.log = viewer_log(*viewer);
    return run;
}

// Compares field by field, as padding inside the structure could differ between equal settings.
bool same_termios(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}
