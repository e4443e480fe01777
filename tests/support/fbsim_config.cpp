// The simulated device's configuration, from the FBSIM_* environment variables.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/fbsim_state.h"

namespace fbsim {
namespace {

struct Layout {
    const char *name;
    uint32_t bits_per_pixel;
    fb_bitfield red, green, blue, transp;
};

// Each channel is offset, length, msb_right: rgb565 has 5 red bits from bit 11, 6 green from bit 5
// and 5 blue from bit 0. A transp length of 0 means no such channel.
const Layout LAYOUTS[] = {
    {"xrgb8888", 32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0, 0}},
    {"argb8888", 32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0}, {24, 8, 0}},
    {"xrgb8888_transp", 32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0}, {24, 8, 0}},
    {"bgr8888", 32, {0, 8, 0}, {8, 8, 0}, {16, 8, 0}, {0, 0, 0}},
    {"rgb888", 24, {16, 8, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0, 0}},
    {"rgb565", 16, {11, 5, 0}, {5, 6, 0}, {0, 5, 0}, {0, 0, 0}},
};

struct FaultName {
    const char *name;
    DeviceFault fault;
    uint32_t implied_from; // 0: taken from ":N", default 1
};

// "open" and "repaint_open" share one slot, so if both are listed the later one in the list
// decides from which open the fault hits.
const FaultName DEVICE_FAULTS[] = {
    {"open", FAULT_OPEN, 0},
    {"repaint_open", FAULT_OPEN, 2},
    {"vscreeninfo", FAULT_VSCREENINFO, 0},
    {"fscreeninfo", FAULT_FSCREENINFO, 0},
    {"put", FAULT_PUT, 0},
    {"fopen", FAULT_FOPEN, 0},
    {"seek", FAULT_SEEK, 0},
    {"write", FAULT_WRITE, 0},
    {"fclose", FAULT_FCLOSE, 0},
    {"close", FAULT_CLOSE, 0},
    {"vt", FAULT_VT, 0},
    {"thread", FAULT_THREAD, 0},
    {"tcsetattr", FAULT_TCSETATTR, 0},
};

// read_input_faults uses the position in this array as the fault's number, so the order must stay
// in step with the input fault enumeration.
const char *const INPUT_FAULTS[INPUT_FAULT_COUNT] = {"fopen",      "seek_end", "tell",
                                                     "seek_start", "read",     "fclose"};

// Returns false so that a reader can report the bad value and fail in one statement.
bool complain(const char *variable, const char *value) {
    std::fprintf(stderr, "fbsim: bad %s=%s\n", variable, value);
    return false;
}

// An unsigned number from the environment; absent leaves the value as it is.
bool read_number(const char *variable, unsigned long long limit, unsigned long long &value) {
    const char *text = std::getenv(variable);
    // An empty variable counts as absent, so the caller's default stands.
    if (text == nullptr || *text == '\0')
        return true;
    char *end = nullptr;
    // strtoull signals overflow through errno but does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so "010" is 8.
    const unsigned long long number = std::strtoull(text, &end, 0);
    // The minus sign needs its own test because strtoull accepts "-1" and wraps it to a huge value
    // without an error.
    if (errno != 0 || *end != '\0' || number > limit || text[0] == '-')
        return complain(variable, text);
    value = number;
    return true;
}

bool read_u32(const char *variable, uint32_t &value) {
    // Starts from the current value, so an absent variable writes the same number back and the
    // default survives.
    unsigned long long number = value;
    if (!read_number(variable, 0xFFFFFFFFull, number))
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// Calls each(item, length) for the items of a comma list; stops at the first false.
template <typename Each> bool for_each_item(const char *list, Each each) {
    // Items are passed with a length because they are not terminated inside the list. Empty items
    // are skipped, so "red,,blue" has two, and a null list succeeds with none.
    while (list != nullptr && *list != '\0') {
        const char *comma = std::strchr(list, ',');
        const size_t length = comma ? static_cast<size_t>(comma - list) : std::strlen(list);
        if (length > 0 && !each(list, length))
            return false;
        list = comma ? comma + 1 : nullptr;
    }
    return true;
}

bool same_word(const char *item, size_t length, const char *word) {
    // Comparing lengths first keeps a prefix from matching: "re" is not "red".
    return std::strlen(word) == length && std::strncmp(item, word, length) == 0;
}

bool read_layout(fb_var_screeninfo &var) {
    const char *name = std::getenv("FBSIM_LAYOUT");
    if (name == nullptr || *name == '\0')
        name = "xrgb8888";
    for (const Layout &layout : LAYOUTS) {
        if (std::strcmp(layout.name, name) != 0)
            continue;
        var.bits_per_pixel = layout.bits_per_pixel;
        var.red = layout.red;
        var.green = layout.green;
        var.blue = layout.blue;
        var.transp = layout.transp;
        // The override changes only the pixel size; the channel offsets and lengths stay those of
        // the layout.
        return read_u32("FBSIM_BPP", var.bits_per_pixel);
    }
    return complain("FBSIM_LAYOUT", name);
}

bool read_msb_right(fb_var_screeninfo &var) {
    const char *list = std::getenv("FBSIM_MSB_RIGHT");
    return for_each_item(list, [&](const char *item, size_t length) {
        fb_bitfield *field = same_word(item, length, "red")      ? &var.red
                             : same_word(item, length, "green")  ? &var.green
                             : same_word(item, length, "blue")   ? &var.blue
                             : same_word(item, length, "transp") ? &var.transp
                                                                 : nullptr;
        if (field == nullptr)
            return complain("FBSIM_MSB_RIGHT", list);
        field->msb_right = 1;
        return true;
    });
}

uint32_t bytes_per_pixel(const fb_var_screeninfo &var) {
    return (var.bits_per_pixel + 7) / 8;
}

// Line length, virtual size and offsets, each defaulting from the ones before.
bool read_geometry(fb_var_screeninfo &var, fb_fix_screeninfo &fix) {
    var.xres = 640;
    var.yres = 480;
    if (!read_u32("FBSIM_XRES", var.xres) || !read_u32("FBSIM_YRES", var.yres) ||
        !read_u32("FBSIM_XOFFSET", var.xoffset) || !read_u32("FBSIM_YOFFSET", var.yoffset))
        return false;
    // At least 1, because FBSIM_BPP=0 would otherwise make the divisions below divide by zero. The
    // layout must already be read, as the pixel size comes from it.
    const uint32_t pixel = bytes_per_pixel(var) > 0 ? bytes_per_pixel(var) : 1;
    uint32_t line_length = 0;
    if (!read_u32("FBSIM_LINE_LENGTH", line_length))
        return false;
    var.xres_virtual = var.xres + var.xoffset;
    // A longer line widens the virtual screen: 4096 bytes at 4 per pixel hold 1024 pixels, which
    // replaces 640. FBSIM_XRES_VIRTUAL can still override this below.
    if (line_length / pixel > var.xres_virtual)
        var.xres_virtual = line_length / pixel;
    var.yres_virtual = var.yres + var.yoffset;
    if (!read_u32("FBSIM_XRES_VIRTUAL", var.xres_virtual) ||
        !read_u32("FBSIM_YRES_VIRTUAL", var.yres_virtual))
        return false;
    // Without a configured length the line follows the virtual width: 640 x 4 = 2560 bytes.
    fix.line_length = line_length > 0 ? line_length : var.xres_virtual * pixel;
    // The visible window must fit within a line. This also refuses a small FBSIM_XRES_VIRTUAL when
    // the line length is derived from it: 320 x 4 = 1280 bytes cannot show 640 pixels.
    if (uint64_t{var.xres + var.xoffset} * pixel > fix.line_length)
        return complain("FBSIM_LINE_LENGTH", "(shorter than xoffset + xres pixels)");
    if (var.yres + var.yoffset > var.yres_virtual)
        return complain("FBSIM_YRES_VIRTUAL", "(fewer lines than yoffset + yres)");
    return true;
}

void fill_fixed(const fb_var_screeninfo &var, fb_fix_screeninfo &fix) {
    // Copying one byte less than the field leaves its last byte as the zero set by Config{} in
    // read_config, so the id stays terminated.
    std::strncpy(fix.id, "fbsim", sizeof fix.id - 1);
    // The default screen gives 2560 x 480 = 1228800 bytes; lines below the visible part count too,
    // since the virtual height is used.
    fix.smem_len = static_cast<uint32_t>(uint64_t{fix.line_length} * var.yres_virtual);
    fix.type = FB_TYPE_PACKED_PIXELS;
    fix.visual = FB_VISUAL_TRUECOLOR;
    fix.xpanstep = 1;
    fix.ypanstep = 1;
}

bool read_device_faults(uint32_t (&fault_from)[DEVICE_FAULT_COUNT]) {
    const char *list = std::getenv("FBSIM_FAULTS");
    return for_each_item(list, [&](const char *item, size_t length) {
        const char *colon = static_cast<const char *>(std::memchr(item, ':', length));
        const size_t name_length = colon ? static_cast<size_t>(colon - item) : length;
        unsigned long from = 1;
        if (colon != nullptr) {
            char *end = nullptr;
            from = std::strtoul(colon + 1, &end, 10);
            // The number must end exactly where the item ends, so "write:3x" is refused. "write:"
            // parses as 0 and is refused too, since operations are counted from 1.
            if (end != item + length || from == 0 || from > 0xFFFFFFFFul)
                return complain("FBSIM_FAULTS", list);
        }
        for (const FaultName &entry : DEVICE_FAULTS) {
            if (!same_word(item, name_length, entry.name))
                continue;
            // A name that implies its own count takes no ":N", so "repaint_open:3" is an error.
            if (entry.implied_from != 0 && colon != nullptr)
                return complain("FBSIM_FAULTS", list);
            fault_from[entry.fault] =
                entry.implied_from != 0 ? entry.implied_from : static_cast<uint32_t>(from);
            return true;
        }
        return complain("FBSIM_FAULTS", list);
    });
}

bool read_input_faults(bool (&input_fault)[INPUT_FAULT_COUNT]) {
    const char *list = std::getenv("FBSIM_INPUT_FAULTS");
    return for_each_item(list, [&](const char *item, size_t length) {
        for (unsigned fault = 0; fault < INPUT_FAULT_COUNT; ++fault) {
            // The whole item is compared, so input faults take no count: "tell:2" matches nothing
            // and is refused.
            if (same_word(item, length, INPUT_FAULTS[fault])) {
                input_fault[fault] = true;
                return true;
            }
        }
        return complain("FBSIM_INPUT_FAULTS", list);
    });
}

bool read_vt(Config &config) {
    unsigned long long vt = 0;
    if (!read_number("FBSIM_VT", 63, vt))
        return false;
    // The active terminal defaults to FBSIM_VT, so that number must be read first.
    unsigned long long active = vt;
    if (!read_number("FBSIM_ACTIVE_VT", 63, active))
        return false;
    config.vt = static_cast<unsigned>(vt);
    config.active_vt = static_cast<unsigned>(active);
    return true;
}

// FBSIM_RAISE=when:N:signal, when "before" or "after" the N-th tcsetattr.
bool read_raise(Config &config) {
    const char *text = std::getenv("FBSIM_RAISE");
    if (text == nullptr || *text == '\0')
        return true;
    // Room for the seven letters the scan below allows plus the terminator.
    char when[8] = {};
    unsigned at = 0;
    int signal_number = 0;
    // "after:2:15" gives when "after", at 2 and signal 15. N counts from 1, so 0 is refused, as is
    // a signal number outside 1 to NSIG - 1.
    if (std::sscanf(text, "%7[a-z]:%u:%d", when, &at, &signal_number) != 3 || at == 0 ||
        signal_number <= 0 || signal_number >= NSIG)
        return complain("FBSIM_RAISE", text);
    config.raise_when = std::strcmp(when, "before") == 0  ? RAISE_BEFORE
                        : std::strcmp(when, "after") == 0 ? RAISE_AFTER
                                                          : RAISE_NONE;
    if (config.raise_when == RAISE_NONE)
        return complain("FBSIM_RAISE", text);
    config.raise_at = at;
    config.raise_signal = signal_number;
    return true;
}

bool read_terminal(Config &config) {
    const char *reported = std::getenv("FBSIM_REPORTED_LINE_LENGTH");
    // Presence is kept apart from the number because 0 is a valid length to report and could not
    // mean "not set".
    config.has_reported_line_length = reported != nullptr && *reported != '\0';
    return read_u32("FBSIM_REPORTED_LINE_LENGTH", config.reported_line_length) &&
           read_u32("FBSIM_EMPTY_READS", config.empty_reads) && read_raise(config);
}

bool read_input(Config &config) {
    const char *path = std::getenv("FBSIM_INPUT");
    if (path != nullptr)
        std::strncpy(config.input_path, path, PATH_CAPACITY - 1);
    const char *size = std::getenv("FBSIM_INPUT_SIZE");
    // As with the reported line length, a flag tells a configured size of 0 from none.
    config.has_input_size = size != nullptr && *size != '\0';
    return read_number("FBSIM_INPUT_SIZE", ~0ull, config.input_size) &&
           read_input_faults(config.input_fault);
}

} // namespace

bool read_config(Config &config) {
    // Starts from a blank record, so a reload carries over no fault, path or offset from the
    // previous configuration.
    config = Config{};
    const char *dir = std::getenv("FBSIM_DIR");
    // No directory is a success, not an error: the record stays blank and `active` is not set.
    if (dir == nullptr || *dir == '\0')
        return true;
    // A length equal to the capacity is refused as well, because the strcpy below also needs room
    // for the terminator.
    if (std::strlen(dir) >= DIR_CAPACITY)
        return complain("FBSIM_DIR", dir);
    std::strcpy(config.dir, dir);
    // Set before the remaining values are checked, so after a false return the record is partly
    // filled and already marked active; the caller must not go on with it.
    config.active = true;
    // The order matters: read_layout assigns whole channel records and would wipe msb_right bits
    // set earlier, and read_geometry needs the final pixel size. fill_fixed then needs the line
    // length and virtual height that read_geometry settles.
    if (!read_layout(config.var) || !read_msb_right(config.var) ||
        !read_geometry(config.var, config.fix))
        return false;
    fill_fixed(config.var, config.fix);
    return read_device_faults(config.fault_from) && read_vt(config) && read_input(config) &&
           read_terminal(config);
}

} // namespace fbsim
