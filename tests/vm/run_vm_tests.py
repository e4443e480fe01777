#!/usr/bin/env python3
"""Runs one scenario of pixgrub on the framebuffer console of a machine in QEMU.

  run_vm_tests.py --pixgrub BINARY --frame-tool TOOL [--export TOOL] --work DIR SCENARIO

Scenarios: views, ctrl_c, ctrl_z, ctrl_z_bg, vt_switch. Each boots its own machine, types keys on its
keyboard and compares the screen, pixel for pixel, with the frames that the reference tool
(the program's own renderer and overlay) draws for the same keys on a screen of the same
size. On a mismatch the screen, the expected frame and a picture of their difference are
left in the work directory as PNG files. With --export, the views scenario also compares
the last screen with the frame pixgrub-export writes for the same view. Exit status 0 when
the scenario passed.
"""

import argparse
import os
import subprocess
import sys
import time

# The source tree stays free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_sample  # noqa: E402
import vm_machine as vm  # noqa: E402

SAMPLE_NAME = "sample.bin"
# Generous: under emulation on a busy machine with two cores a frame can take seconds.
FRAME_TIMEOUT = 60
REPORT_TIMEOUT = 60
# The rows of the text that the shell's "c" command writes at the top of tty1.
CONSOLE_ROWS = 64
VT_SWITCHES = 8
# The console blinks its cursor about five times a second.
CURSOR_TIMEOUT = 5


class ScenarioFailed(Exception):
    pass


class Run:
    """One scenario: the machine, the file it shows and the frames expected of it."""

    def __init__(self, arguments):
        self.work = os.path.abspath(arguments.work)
        self.frame_tool = arguments.frame_tool
        self.export_tool = arguments.export
        self.sample = os.path.join(self.work, SAMPLE_NAME)
        os.makedirs(self.work, exist_ok=True)
        for name in os.listdir(self.work):
            if name.endswith((".png", ".ppm")):
                os.remove(os.path.join(self.work, name))
        with open(self.sample, "wb") as out:
            out.write(make_sample.sample())
        self.pixgrub = arguments.pixgrub
        self.machine = None
        self.console = None
        self.stty_before = None

    def start(self):
        self.machine = vm.boot(self.pixgrub, {SAMPLE_NAME: self.sample}, self.work)
        # The frames are drawn for the screen the machine said it has.
        size = "%d,%d" % (vm.SCREEN_WIDTH, vm.SCREEN_HEIGHT)
        if self.machine.framebuffer_info.split()[:2] != [size, "32"]:
            raise ScenarioFailed("the framebuffer is " + self.machine.framebuffer_info)

    # -- expected pictures

    def expected_frames(self, name, keys):
        """The frames after 0, 1, ... len(keys) keys, from the reference tool."""
        codes = [vm.key_code(key) for key in keys]
        if None in codes:
            raise ScenarioFailed("the viewer never sees the key " + keys[codes.index(None)])
        prefix = os.path.join(self.work, "expected-" + name)
        subprocess.run([self.frame_tool, self.sample, str(vm.SCREEN_WIDTH),
                        str(vm.SCREEN_HEIGHT), prefix] + [str(code) for code in codes],
                       check=True)
        frames = []
        for step in range(len(keys) + 1):
            path = "%s-%02d.ppm" % (prefix, step)
            frames.append(vm.read_ppm(path))
            os.remove(path)
        return frames

    def keep_pictures(self, label, actual, expected=None):
        stem = os.path.join(self.work, "".join(c if c.isalnum() else "-" for c in label))
        vm.write_png(stem + "-screen.png", actual)
        if expected is not None:
            vm.write_png(stem + "-expected.png", expected)
            vm.write_png(stem + "-difference.png", vm.difference_picture(actual, expected))

    # -- checks

    def expect_frame(self, label, expected):
        matched, actual = self.machine.wait_screen(lambda picture: picture == expected,
                                                   FRAME_TIMEOUT)
        if not matched:
            self.keep_pictures(label, actual, expected)
            raise ScenarioFailed("%s: the screen is not the expected frame: %s"
                                 % (label, vm.difference(actual, expected)))
        vm.log("%s: the frame matches (%.1f s)" % (label, self.machine.elapsed()))

    def expect_export(self, label, options):
        """The screen as it is now is the frame pixgrub-export writes with these options."""
        path = os.path.join(self.work, "exported.png")
        subprocess.run([self.export_tool, "--screen",
                        "%dx%d" % (vm.SCREEN_WIDTH, vm.SCREEN_HEIGHT)] + options
                       + [self.sample, path], check=True)
        exported = vm.read_png(path)
        os.remove(path)
        actual = self.machine.screen()
        if actual != exported:
            self.keep_pictures(label, actual, exported)
            raise ScenarioFailed("%s: the screen is not the exported frame: %s"
                                 % (label, vm.difference(actual, exported)))
        vm.log("%s: the screen is the exported frame" % label)

    def console_shown(self, picture):
        return picture.rows(0, CONSOLE_ROWS) == self.console.rows(0, CONSOLE_ROWS)

    def expect_console(self, label):
        """The text at the top of tty1 is on screen again, exactly as it was."""
        matched, actual = self.machine.wait_screen(self.console_shown, FRAME_TIMEOUT)
        if not matched:
            self.keep_pictures(label, actual, self.console)
            raise ScenarioFailed("%s: the console text did not come back" % label)
        vm.log("%s: the console text is back (%.1f s)" % (label, self.machine.elapsed()))

    def expect_cursor(self, label):
        """The text cursor is shown again: the console blinks it, so the screen changes
        below the text while nothing else is written."""
        seen = set()
        deadline = time.monotonic() + CURSOR_TIMEOUT
        while time.monotonic() < deadline:
            picture = self.machine.screen()
            seen.add(picture.rows(CONSOLE_ROWS, picture.height))
            if len(seen) > 1:
                vm.log("%s: the cursor blinks" % label)
                return
            time.sleep(0.05)
        raise ScenarioFailed("%s: no cursor blinks on the console" % label)

    def fresh_console(self, name):
        """Clears tty1, writes the recognisable text and remembers how it looks."""
        self.machine.type_line("c " + name)
        self.machine.wait_report("screen", REPORT_TIMEOUT)
        self.console = settled_screen(self, "tty1 after the c command", rows=CONSOLE_ROWS)
        if not has_text(self.console, CONSOLE_ROWS):
            raise ScenarioFailed("tty1 does not show the text of the c command")

    def start_viewer(self, first_frame):
        self.machine.type_line("v")
        self.stty_before = self.machine.wait_report("before", REPORT_TIMEOUT)
        self.expect_frame("start-up", first_frame)

    def press_and_expect(self, keys, frames, label):
        for index, key in enumerate(keys):
            self.machine.press(key)
            self.expect_frame("%s, key %d (%s)" % (label, index + 1, key), frames[index + 1])

    def expect_job_end(self, tag, status):
        """A report of the shell after the job: its status and the terminal settings."""
        code, _, settings = self.machine.wait_report(tag, REPORT_TIMEOUT).partition(" ")
        if code != str(status):
            raise ScenarioFailed("the shell saw status %s, expected %d" % (code, status))
        if settings != self.stty_before:
            raise ScenarioFailed("the terminal settings differ:\n before %s\n after  %s"
                                 % (self.stty_before, settings))
        vm.log("status %s, terminal settings as before" % code)

    def expect_no_sanitizer_reports(self):
        time.sleep(0.5)
        reports = self.machine.take_reports("sanitizer")
        if reports:
            raise ScenarioFailed("the sanitizers reported:\n" + "\n".join(reports))

    def finish(self):
        if self.machine is not None:
            self.machine.stop()


# ---- Scenarios ----------------------------------------------------------------------------

# From the start-up view: the next format, zoom in, a typed width, a typed hexadecimal
# offset (the ball in RGB 565), the help screen opened and closed with F1 as the console
# sends it, and the info block in hexadecimal.
VIEW_KEYS = ("p + w 1 2 8 enter o x 1 8 0 0 0 enter f1 f1 x").split()
# The view those keys lead to, as pixgrub-export's options.
VIEW_EXPORTED = "-f rgb565 -w 128 -o 0x18000 -z 2 --hex".split()


def scenario_views(run):
    frames = run.expected_frames("views", VIEW_KEYS)
    run.fresh_console("views")
    run.start_viewer(frames[0])
    run.press_and_expect(VIEW_KEYS, frames, "views")
    if run.export_tool:
        run.expect_export("views, exported", VIEW_EXPORTED)
    run.machine.press("q")
    run.expect_job_end("ended", 0)
    run.expect_console("after q")
    run.expect_cursor("after q")


def scenario_ctrl_c(run):
    frames = run.expected_frames("ctrl_c", ["p"])
    run.fresh_console("ctrl-c")
    run.start_viewer(frames[0])
    run.press_and_expect(["p"], frames, "ctrl-c")
    run.machine.press("ctrl-c")
    run.expect_console("after ctrl-c")
    # The shell saw the job die of the interrupt: it abandons the rest of the v command
    # (which would have reported), and its next command, s, finds the status 128 + SIGINT.
    run.expect_cursor("after ctrl-c")
    run.machine.type_line("s")
    run.expect_job_end("state", 130)
    if run.machine.take_reports("ended"):
        raise ScenarioFailed("the shell did not see the interrupt: v went on after the job")


def scenario_ctrl_z(run):
    frames = run.expected_frames("ctrl_z", ["p", "p"])
    run.fresh_console("ctrl-z")
    run.start_viewer(frames[0])
    run.press_and_expect(["p"], frames[:2], "ctrl-z")
    run.machine.press("ctrl-z")
    run.expect_console("after ctrl-z")
    # Stopped: the shell has the terminal back with its own settings (128 + SIGTSTP).
    run.expect_job_end("ended", 148)
    run.expect_cursor("stopped")
    run.machine.type_line("fg")
    run.expect_frame("after fg", frames[1])
    run.press_and_expect(["p"], [frames[1], frames[2]], "after fg")
    run.machine.press("q")
    run.expect_console("after q")
    run.machine.type_line("s")
    run.expect_job_end("state", 0)


def scenario_ctrl_z_bg(run):
    """Ctrl-Z, then bg: the job goes on in the background, where its first attempt to take
    the terminal stops it again, so it writes no frame over the shell's text; fg brings the
    frame back."""
    frames = run.expected_frames("ctrl_z_bg", ["p", "p"])
    run.fresh_console("ctrl-z bg")
    run.start_viewer(frames[0])
    run.press_and_expect(["p"], frames[:2], "ctrl-z bg")
    run.machine.press("ctrl-z")
    run.expect_console("after ctrl-z")
    run.expect_job_end("ended", 148)
    run.machine.type_line("bg")
    shell = settled_screen(run, "after bg")
    if not run.console_shown(shell):
        run.keep_pictures("after bg", shell, run.console)
        raise ScenarioFailed("after bg: the console text is not on screen")
    # A few passes of the viewer's loop would go by in this time, had it gone on.
    for _ in range(10):
        time.sleep(0.1)
        actual = run.machine.screen()
        if not same_but_cursor(actual, shell):
            run.keep_pictures("in the background", actual, shell)
            raise ScenarioFailed("in the background: the shell's text was drawn over: %s"
                                 % vm.difference(actual, shell))
    vm.log("in the background: the shell's text stays on screen")
    run.machine.type_line("fg")
    run.expect_frame("after fg", frames[1])
    run.press_and_expect(["p"], [frames[1], frames[2]], "after fg")
    run.machine.press("q")
    run.expect_console("after q")
    run.machine.type_line("s")
    run.expect_job_end("state", 0)


def scenario_vt_switch(run):
    frames = run.expected_frames("vt", [])
    run.machine.press("alt-f2")
    tty2 = settled_screen(run, "tty2 before the viewer")
    if not has_text(tty2, CONSOLE_ROWS) or tty2 == frames[0]:
        raise ScenarioFailed("Alt-F2 did not bring up the text of tty2")
    run.machine.press("alt-f1")
    run.fresh_console("vt")
    run.start_viewer(frames[0])
    # A frame that lands after the switch shows only now and then: switch several times.
    for round_number in range(1, VT_SWITCHES + 1):
        run.machine.press("alt-f2")
        # A few passes of the viewer's loop go by on tty2 before the screen is judged.
        time.sleep(0.3)
        expect_still(run, "tty2, switch %d" % round_number, tty2)
        run.machine.press("alt-f1")
        run.expect_frame("tty1 again, switch %d" % round_number, frames[0])
    run.machine.press("q")
    run.expect_job_end("ended", 0)
    run.expect_console("after q")


def settled_screen(run, label, rows=None):
    """The screen once two dumps a moment apart agree (in the top rows, if given)."""
    last = [None]

    def steady(picture):
        part = picture.rows(0, rows or picture.height)
        same = part == last[0]
        last[0] = part
        return same

    matched, picture = run.machine.wait_screen(steady, FRAME_TIMEOUT)
    if not matched:
        raise ScenarioFailed(label + ": the screen did not settle")
    return picture


def same_but_cursor(actual, expected):
    """Equal, or different only inside one character cell: the cursor blinking."""
    cells = set()
    for y in range(expected.height):
        row_a, row_e = actual.rows(y, y + 1), expected.rows(y, y + 1)
        if row_a == row_e:
            continue
        for x in range(expected.width):
            if row_a[x * 3:x * 3 + 3] != row_e[x * 3:x * 3 + 3]:
                cells.add((x // 8, y // 16))
                if len(cells) > 1:
                    return False
    return True


def has_text(picture, rows):
    return picture.rows(0, rows).count(0) != rows * picture.width * 3


def expect_still(run, label, expected, what="tty2's text", dumps=5):
    """The screen shows the expected picture and goes on showing it: a stale frame written
    after the switch would show in one of the dumps."""
    run.machine.wait_screen(lambda picture: picture == expected, FRAME_TIMEOUT)
    for _ in range(dumps):
        time.sleep(0.1)
        actual = run.machine.screen()
        if actual != expected:
            run.keep_pictures(label, actual, expected)
            raise ScenarioFailed("%s: the screen is not %s: %s"
                                 % (label, what, vm.difference(actual, expected)))
    vm.log("%s: %s stays on screen" % (label, what))


SCENARIOS = {
    "views": scenario_views,
    "ctrl_c": scenario_ctrl_c,
    "ctrl_z": scenario_ctrl_z,
    "ctrl_z_bg": scenario_ctrl_z_bg,
    "vt_switch": scenario_vt_switch,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pixgrub", required=True, help="the viewer binary to test")
    parser.add_argument("--frame-tool", required=True, help="the reference frame tool")
    parser.add_argument("--export", help="pixgrub-export, to compare its frame with the screen")
    parser.add_argument("--work", required=True, help="directory for the run's files")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    arguments = parser.parse_args()
    started = time.monotonic()
    run = None
    try:
        run = Run(arguments)
        run.start()
        SCENARIOS[arguments.scenario](run)
        run.expect_no_sanitizer_reports()
    except (vm.VmError, ScenarioFailed, subprocess.CalledProcessError, OSError) as error:
        print("vm: FAILED %s: %s" % (arguments.scenario, error), flush=True)
        if run is not None:
            print("vm: files of the run are in " + run.work, flush=True)
        return 1
    finally:
        if run is not None:
            run.finish()
    # What a failure leaves for a look stays; a pass needs none of the big files.
    for name in ("initrd", "screen.ppm"):
        path = os.path.join(run.work, name)
        if os.path.exists(path):
            os.remove(path)
    print("vm: passed %s in %.1f s" % (arguments.scenario, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
