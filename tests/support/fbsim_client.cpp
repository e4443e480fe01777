/*
 * Turns an FbConfig into FBSIM_* variables and reads back what the simulated device left in its
 * directory: memory, screen line and log. For an in-process test, fbsim_start puts the variables
 * into this process's environment and calls the preloaded library's reload function; the session's
 * destructor clears them and reloads again. The readers share nothing with the device but those
 * files, so they serve a separate process and an in-process session alike. Log text is parsed
 * through log_reader_update, whether read whole or in pieces.
 */
#include "support/fbsim_client.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "support/fbsim.h"

namespace {

void add_number(std::vector<std::string> &env, const char *name, unsigned long long value) {
    // Zero means "not set": the variable is left out and the library's default applies. A setting
    // whose explicit 0 must get through is an optional in FbConfig instead.
    if (value != 0)
        env.push_back(std::string(name) + "=" + std::to_string(value));
}

void add_text(std::vector<std::string> &env, const char *name, const std::string &value) {
    if (!value.empty())
        env.push_back(std::string(name) + "=" + value);
}

std::string read_file(const std::string &path) {
    // A file that cannot be opened gives an empty string, so a missing screen file later reads as
    // a 0 x 0 frame.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string in_dir(const std::string &dir, const char *name) {
    return dir + "/" + name;
}

// "key=value key=value" from the screen file.
uint64_t screen_value(const std::string &screen, const std::string &key) {
    // The added space lets a key match only at the start of a word, and it shifts the text by one,
    // so the index found is also the key's index in `screen`. For "xres=640 yres=480" and key
    // "yres", `at` is 9 and the number starts at 9 + 4 + 1 = 14.
    const size_t at = (" " + screen).find(" " + key + "=");
    if (at == std::string::npos)
        return 0;
    return std::strtoull(screen.c_str() + at + key.size() + 1, nullptr, 10);
}

LogEntry parse_log_line(const std::string &line) {
    LogEntry entry;
    entry.line = line;
    std::istringstream words(line);
    words >> entry.op;
    // "tcsetattr n=2 fault" gives op "tcsetattr", field n=2 and the fault flag. Other bare words,
    // such as "empty", are kept only in `line`.
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            entry.fault = entry.fault || word == "fault";
        else
            entry.fields.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    return entry;
}

void clear_fbsim_environment() {
    // The names are copied first because unsetenv changes the `environ` array, and removing
    // entries during the walk could skip some.
    std::vector<std::string> names;
    for (char **variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "FBSIM_", 6) == 0)
            names.emplace_back(*variable, std::strcspn(*variable, "="));
    for (const std::string &name : names)
        unsetenv(name.c_str());
}

using ReloadFn = int (*)();

// The session that configured the stand-in last; only its end unconfigures it.
const FbsimSession *current_session = nullptr;

ReloadFn reload_function() {
    return reinterpret_cast<ReloadFn>(dlsym(RTLD_DEFAULT, fbsim::RELOAD_SYMBOL));
}

} // namespace

std::vector<std::string> fbsim_environment(const FbConfig &config, const std::string &dir) {
    std::vector<std::string> env{"FBSIM_DIR=" + dir};
    add_number(env, "FBSIM_XRES", config.xres);
    add_number(env, "FBSIM_YRES", config.yres);
    add_text(env, "FBSIM_LAYOUT", config.layout);
    add_number(env, "FBSIM_BPP", config.bpp);
    add_text(env, "FBSIM_MSB_RIGHT", config.msb_right);
    add_number(env, "FBSIM_LINE_LENGTH", config.line_length);
    add_number(env, "FBSIM_XOFFSET", config.xoffset);
    add_number(env, "FBSIM_YOFFSET", config.yoffset);
    add_number(env, "FBSIM_XRES_VIRTUAL", config.xres_virtual);
    add_number(env, "FBSIM_YRES_VIRTUAL", config.yres_virtual);
    add_text(env, "FBSIM_FAULTS", config.faults);
    add_number(env, "FBSIM_VT", config.vt);
    add_number(env, "FBSIM_ACTIVE_VT", config.active_vt);
    add_text(env, "FBSIM_INPUT", config.input);
    add_text(env, "FBSIM_INPUT_FAULTS", config.input_faults);
    // Written whenever it is set, even to 0, which add_number would drop.
    if (config.input_size)
        env.push_back("FBSIM_INPUT_SIZE=" + std::to_string(*config.input_size));
    if (config.reported_line_length)
        env.push_back("FBSIM_REPORTED_LINE_LENGTH=" + std::to_string(*config.reported_line_length));
    add_text(env, "FBSIM_RAISE", config.raise);
    add_number(env, "FBSIM_EMPTY_READS", config.empty_reads);
    return env;
}

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pixgrub-test-XXXXXX";
    // mkdtemp replaces the X's in place. On failure `path` stays empty, and the destructor then
    // removes nothing.
    if (mkdtemp(pattern.data()) != nullptr)
        path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports filesystem errors here instead of throwing them out of the
    // destructor.
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

uint32_t frame_pixel(const Frame &frame, uint32_t x, uint32_t y) {
    // at() throws past the last pixel, but an x beyond the width on an earlier row lands in a
    // following row.
    return frame.pixels.at(size_t{y} * frame.xres + x);
}

Frame fbsim_read_frame(const std::string &dir) {
    const std::string screen = read_file(in_dir(dir, fbsim::SCREEN_FILE));
    const std::vector<uint8_t> memory = fbsim_read_memory(dir);
    Frame frame;
    frame.xres = static_cast<uint32_t>(screen_value(screen, "xres"));
    frame.yres = static_cast<uint32_t>(screen_value(screen, "yres"));
    frame.bpp = static_cast<uint32_t>(screen_value(screen, "bpp"));
    const uint64_t line_length = screen_value(screen, "line_length");
    const uint64_t xoffset = screen_value(screen, "xoffset");
    const uint64_t yoffset = screen_value(screen, "yoffset");
    // Rounded up to whole bytes: 24 bits give 3, 15 bits give 2.
    const uint64_t pixel_bytes = (frame.bpp + 7) / 8;
    frame.pixels.assign(size_t{frame.xres} * frame.yres, 0);
    for (uint64_t y = 0; y < frame.yres; ++y) {
        for (uint64_t x = 0; x < frame.xres; ++x) {
            // With 2560-byte lines, 4-byte pixels and no panning, pixel (10, 2) lies at 2 x 2560 +
            // 10 x 4 = 5160.
            const uint64_t at = (yoffset + y) * line_length + (xoffset + x) * pixel_bytes;
            uint32_t value = 0;
            // A pixel that reaches past the end of the memory file, or is wider than the 4-byte
            // value, stays 0.
            if (at + pixel_bytes <= memory.size() && pixel_bytes <= 4)
                std::memcpy(&value, &memory[at], pixel_bytes);
            frame.pixels[y * frame.xres + x] = value;
        }
    }
    return frame;
}

std::vector<uint8_t> fbsim_read_memory(const std::string &dir) {
    const std::string bytes = read_file(in_dir(dir, fbsim::MEMORY_FILE));
    return {bytes.begin(), bytes.end()};
}

std::vector<LogEntry> fbsim_read_log(const std::string &dir) {
    LogReader reader;
    reader.path = in_dir(dir, fbsim::LOG_FILE);
    log_reader_update(reader);
    return reader.entries;
}

void log_reader_update(LogReader &reader) {
    std::ifstream file(reader.path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(reader.offset));
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Counts only bytes taken from the file, so this must come before the kept partial line is put
    // back in front.
    reader.offset += text.size();
    text.insert(0, reader.partial);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end == start)
            continue;
        reader.entries.push_back(parse_log_line(text.substr(start, end - start)));
        reader.frames += reader.entries.back().op == "frame" ? 1 : 0;
    }
    // If the file ends in "fra", that is held here; when "me n=1" and its newline arrive, the next
    // update parses "frame n=1" and counts the frame.
    reader.partial = text.substr(start);
}

std::vector<LogEntry> log_select(const std::vector<LogEntry> &log, std::string_view op) {
    std::vector<LogEntry> selected;
    for (const LogEntry &entry : log)
        if (entry.op == op)
            selected.push_back(entry);
    return selected;
}

size_t log_count(const std::vector<LogEntry> &log, std::string_view op) {
    size_t count = 0;
    for (const LogEntry &entry : log)
        count += entry.op == op ? 1 : 0;
    return count;
}

long long log_number(const LogEntry &entry, std::string_view key, long long absent) {
    for (const auto &[name, value] : entry.fields)
        if (name == key)
            return std::strtoll(value.c_str(), nullptr, 0);
    return absent;
}

void fbsim_set_active_vt(const std::string &dir, unsigned vt) {
    fbsim_set_active_vt_text(dir, std::to_string(vt) + "\n");
}

// Replaced in one step: the program may read the file at any moment.
void fbsim_set_active_vt_text(const std::string &dir, const std::string &text) {
    const std::string target = in_dir(dir, fbsim::ACTIVE_VT_FILE);
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the rename puts it in place.
    std::ofstream(target + ".test", std::ios::binary | std::ios::trunc) << text;
    std::filesystem::rename(target + ".test", target);
}

bool fbsim_preloaded() {
    return reload_function() != nullptr;
}

std::unique_ptr<FbsimSession> fbsim_start(const FbConfig &config) {
    const ReloadFn reload = reload_function();
    if (reload == nullptr)
        return nullptr;
    auto session = std::make_unique<FbsimSession>();
    // Variables of an earlier session must go first, since fbsim_environment omits unset values
    // and would leave the old ones in force.
    clear_fbsim_environment();
    for (const std::string &variable : fbsim_environment(config, session->dir.path)) {
        const size_t equals = variable.find('=');
        setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
    }
    // Set before the reload so that, if the configuration is refused, destroying `session` on
    // return matches this pointer and clears the variables again.
    current_session = session.get();
    if (reload() != 0)
        return nullptr;
    return session;
}

FbsimSession::~FbsimSession() {
    // When a test assigns a new session over an old one, the new one is configured before the old
    // one is destroyed; the old one must then leave the environment alone.
    if (current_session != this)
        return;
    current_session = nullptr;
    // Must precede the reload, which then finds no FBSIM_DIR and leaves the library inactive.
    clear_fbsim_environment();
    if (const ReloadFn reload = reload_function())
        reload();
}

std::vector<LogEntry> fbsim_read_log(const FbsimSession &session) {
    return fbsim_read_log(session.dir.path);
}

Frame fbsim_read_frame(const FbsimSession &session) {
    return fbsim_read_frame(session.dir.path);
}
