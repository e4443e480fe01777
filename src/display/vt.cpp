#include "display/vt.h"

#include <linux/vt.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The console's virtual terminals are character devices of major 4, minors 1 to 63.
constexpr unsigned CONSOLE_MAJOR = 4;
constexpr unsigned LAST_VT = 63;

unsigned own_vt = 0; // 0: stdin is not a virtual terminal
bool was_active = true;

} // namespace

void vt_init() {
    struct stat info {};
    own_vt = 0;
    was_active = true;
    if (fstat(STDIN_FILENO, &info) != 0 || !S_ISCHR(info.st_mode))
        return;
    if (major(info.st_rdev) == CONSOLE_MAJOR && minor(info.st_rdev) >= 1 &&
        minor(info.st_rdev) <= LAST_VT)
        own_vt = minor(info.st_rdev);
}

VtPass vt_poll() {
    if (own_vt == 0)
        return {true, false};
    vt_stat state{};
    if (ioctl(STDIN_FILENO, VT_GETSTATE, &state) != 0)
        return {true, false};
    const bool active = state.v_active == own_vt;
    // A frame written just before the switch can land over the new terminal's text;
    // one repaint after the switch removes it.
    const bool switched_away = was_active && !active;
    was_active = active;
    return {active, switched_away};
}
