"""A small Linux machine in QEMU with pixgrub on the framebuffer console of tty1.

Everything here uses the Python standard library only. The kernel comes from Debian's
kernel package (downloaded, never installed) and is kept in a cache outside any build tree
together with the part of the initramfs that does not change between runs (busybox, the
display driver's modules, the guest's scripts). Each run adds a small second archive with
the viewer, its shared libraries and the file to show.

The host talks to the machine in two ways: over QMP it presses keys on the virtual keyboard
and takes screen dumps, and it reads the lines "@vm TAG ..." that the guest writes to its
second serial port.
"""

import fcntl
import hashlib
import json
import lzma
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GUEST_DIR = os.path.join(HERE, "guest")

PACKAGES = ["qemu-system-x86", "busybox-static"]
KERNEL_META_PACKAGE = "linux-image-amd64"
# The DRM driver of QEMU's standard VGA; the modules it needs come with it.
DISPLAY_MODULE = "bochs"

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768


class VmError(Exception):
    """The machine could not be made or started, or it did not do what was asked."""


def log(message):
    print("vm: " + message, flush=True)


# ---- Packages and the cache ---------------------------------------------------------------


def package_installed(name):
    result = subprocess.run(
        ["dpkg-query", "-W", "-f=${Status}", name], capture_output=True, text=True
    )
    return result.returncode == 0 and "install ok installed" in result.stdout


def root_prefix():
    return [] if os.geteuid() == 0 else ["sudo"]


_apt_updated = False


def apt_update():
    global _apt_updated
    if _apt_updated:
        return
    log("apt-get update")
    subprocess.run(root_prefix() + ["apt-get", "update"], check=True, stdout=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)
    _apt_updated = True


def ensure_packages(names=PACKAGES):
    missing = [name for name in names if not package_installed(name)]
    if not missing:
        return
    log("installing " + " ".join(missing))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    try:
        apt_update()
        subprocess.run(
            root_prefix() + ["apt-get", "install", "-y", "--no-install-recommends"] + missing,
            check=True, env=env, stdin=subprocess.DEVNULL)
    except (subprocess.CalledProcessError, OSError) as error:
        raise VmError("cannot install %s: %s" % (" ".join(missing), error))


def cache_root():
    explicit = os.environ.get("PIXGRUB_VM_CACHE")
    if explicit:
        return explicit
    if os.geteuid() == 0:
        return "/var/cache/pixgrub-vm"
    base = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    return os.path.join(base, "pixgrub-vm")


def kernel_package_name():
    """The versioned kernel image package that the meta package depends on, as far as the
    package lists know it."""
    result = subprocess.run(["apt-cache", "depends", KERNEL_META_PACKAGE], capture_output=True,
                            text=True)
    found = re.search(r"Depends: (linux-image-[0-9][^\s]*)", result.stdout)
    return found.group(1) if found else None


def kernel_to_use(root):
    """The kernel of the package lists; without lists, the newest one cached; with neither,
    the lists are fetched."""
    package = kernel_package_name() or newest_cached_kernel(root)
    if package:
        return package
    try:
        apt_update()
    except (subprocess.CalledProcessError, OSError) as error:
        raise VmError("cannot update the package lists: %s" % error)
    package = kernel_package_name()
    if not package:
        raise VmError("no kernel package found: apt-cache knows no " + KERNEL_META_PACKAGE)
    return package


def newest_cached_kernel(root):
    if not os.path.isdir(root):
        return None
    names = [n for n in os.listdir(root) if os.path.exists(os.path.join(root, n, "vmlinux"))]
    return sorted(names)[-1] if names else None


def extract_vmlinux(vmlinuz_path, vmlinux_path):
    """Unpacks the uncompressed kernel from a bzImage: QEMU boots it through its PVH entry,
    which skips the slow self-decompression under emulation. Returns False when the image
    holds no xz-compressed ELF kernel; the bzImage itself then serves."""
    with open(vmlinuz_path, "rb") as image:
        data = image.read()
    start = data.find(b"\xfd7zXZ\x00")
    if start < 0:
        return False
    try:
        kernel = lzma.LZMADecompressor().decompress(data[start:])
    except lzma.LZMAError:
        return False
    if not kernel.startswith(b"\x7fELF"):
        return False
    write_file_atomically(vmlinux_path, kernel)
    return True


def write_file_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


def fetch_kernel(root, package):
    """Downloads the kernel package and unpacks the kernel and its display modules."""
    directory = os.path.join(root, package)
    if os.path.exists(os.path.join(directory, "vmlinux")):
        return directory
    log("fetching " + package)
    work = tempfile.mkdtemp(prefix="kernel-", dir=root)
    try:
        os.chmod(work, 0o755)  # apt downloads as its own user where it can
        download = subprocess.run(["apt-get", "download", package], cwd=work,
                                  capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if download.returncode != 0:
            raise VmError("cannot download %s: %s" % (package, download.stderr.strip()))
        debs = [n for n in os.listdir(work) if n.endswith(".deb")]
        if len(debs) != 1:
            raise VmError("apt-get download " + package + " gave no single package")
        unpacked = os.path.join(work, "unpacked")
        subprocess.run(["dpkg-deb", "-x", os.path.join(work, debs[0]), unpacked], check=True)
        staged = os.path.join(work, "kernel")
        os.makedirs(os.path.join(staged, "modules"))
        boot = os.path.join(unpacked, "boot")
        vmlinuz = [n for n in os.listdir(boot) if n.startswith("vmlinuz-")][0]
        kernel = os.path.join(staged, "vmlinux")
        if not extract_vmlinux(os.path.join(boot, vmlinuz), kernel):
            shutil.copy(os.path.join(boot, vmlinuz), kernel)
        for name, path in display_module_files(unpacked).items():
            write_file_atomically(os.path.join(staged, "modules", name + ".ko"),
                                  module_bytes(path))
        if os.path.exists(directory):
            shutil.rmtree(directory)
        os.rename(staged, directory)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    # A newer kernel replaces the ones before it.
    for name in os.listdir(root):
        if name.startswith("linux-image-") and name != package:
            shutil.rmtree(os.path.join(root, name), ignore_errors=True)
    return directory


MODULE_SUFFIXES = (".ko", ".ko.xz")


def module_name(file_name):
    """The name the kernel knows a module file by ("-" and "_" are the same to it)."""
    for suffix in MODULE_SUFFIXES:
        if file_name.endswith(suffix):
            return file_name[:-len(suffix)].replace("-", "_")
    return None


def module_bytes(path):
    """The module as busybox's insmod loads it: uncompressed."""
    with open(path, "rb") as module:
        data = module.read()
    return lzma.decompress(data) if path.endswith(".xz") else data


def module_depends(data):
    found = re.search(rb"\x00depends=([^\x00]*)\x00", data)
    if not found or not found.group(1):
        return []
    return [name.replace("-", "_") for name in found.group(1).decode().split(",")]


def display_module_files(unpacked):
    """The display driver's module and those of everything it depends on, by name."""
    files = {}
    for directory, _, names in os.walk(os.path.join(unpacked, "lib", "modules")):
        for file_name in names:
            if module_name(file_name):
                files[module_name(file_name)] = os.path.join(directory, file_name)
    wanted, pending = {}, [DISPLAY_MODULE]
    while pending:
        name = pending.pop()
        if name in wanted:
            continue
        if name not in files:
            raise VmError("module " + name + " is not in the kernel package")
        wanted[name] = files[name]
        pending.extend(module_depends(module_bytes(files[name])))
    return wanted


def module_load_order(module_dir):
    """Names of the modules in an order where each comes after what it depends on."""
    depends = {}
    for file_name in os.listdir(module_dir):
        with open(os.path.join(module_dir, file_name), "rb") as module:
            depends[module_name(file_name)] = module_depends(module.read())
    order = []

    def visit(name, path):
        if name in order:
            return
        if name in path:
            raise VmError("modules depend on each other in a circle: " + name)
        for needed in depends.get(name, []):
            visit(needed, path + [name])
        order.append(name)

    for name in sorted(depends):
        visit(name, [])
    return order


# ---- The initramfs ------------------------------------------------------------------------


class Cpio:
    """Writes an archive in the "newc" format that the kernel unpacks into its root."""

    def __init__(self):
        self.parts = []
        self.inode = 1
        self.directories = set()

    def _entry(self, name, mode, data=b"", rdev=(0, 0)):
        encoded = name.encode() + b"\x00"
        fields = [self.inode, mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1],
                  len(encoded), 0]
        self.inode += 1
        header = b"070701" + b"".join(b"%08X" % field for field in fields)
        self.parts.append(header + encoded + b"\x00" * (-(len(header) + len(encoded)) % 4))
        self.parts.append(data + b"\x00" * (-len(data) % 4))

    def directory(self, name):
        name = name.strip("/")
        if not name or name in self.directories:
            return
        self.directory(os.path.dirname(name))
        self.directories.add(name)
        self._entry(name, stat.S_IFDIR | 0o755)

    def file(self, name, data, mode=0o644):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self._entry(name, stat.S_IFREG | mode, data)

    def host_file(self, name, host_path, mode=None):
        with open(host_path, "rb") as source:
            data = source.read()
        if mode is None:
            mode = 0o755 if os.access(host_path, os.X_OK) else 0o644
        self.file(name, data, mode)

    def symlink(self, name, target):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self._entry(name, stat.S_IFLNK | 0o777, target.encode())

    def char_device(self, name, major, minor):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self._entry(name, stat.S_IFCHR | 0o600, rdev=(major, minor))

    def finish(self):
        self._entry("TRAILER!!!", 0)
        data = b"".join(self.parts)
        return data + b"\x00" * (-len(data) % 512)


def guest_script_digest():
    digest = hashlib.sha256()
    for name in sorted(os.listdir(GUEST_DIR)):
        with open(os.path.join(GUEST_DIR, name), "rb") as script:
            digest.update(name.encode() + b"\x00" + script.read())
    with open("/bin/busybox", "rb") as busybox:
        digest.update(busybox.read())
    return digest.hexdigest()[:16]


def base_initramfs(kernel_dir):
    """busybox, the display modules and the guest scripts: the same for every run."""
    path = os.path.join(kernel_dir, "base-" + guest_script_digest() + ".cpio")
    if os.path.exists(path):
        return path
    for old in os.listdir(kernel_dir):
        if old.startswith("base-"):
            os.remove(os.path.join(kernel_dir, old))
    archive = Cpio()
    for name in ["dev", "proc", "sys", "tmp", "usr/bin", "data"]:
        archive.directory(name)
    archive.char_device("dev/console", 5, 1)
    archive.host_file("bin/busybox", "/bin/busybox", 0o755)
    applets = subprocess.run(["/bin/busybox", "--list"], capture_output=True, text=True,
                             check=True).stdout.split()
    for applet in applets:
        if applet != "busybox":
            archive.symlink("bin/" + applet, "busybox")
    # busybox's init is the first process; it runs etc/boot, then the shell on tty1.
    archive.symlink("init", "bin/busybox")
    archive.host_file("etc/boot", os.path.join(GUEST_DIR, "boot"), 0o755)
    archive.host_file("etc/inittab", os.path.join(GUEST_DIR, "inittab"), 0o644)
    archive.host_file("etc/shellrc", os.path.join(GUEST_DIR, "shellrc"), 0o644)
    module_dir = os.path.join(kernel_dir, "modules")
    order = module_load_order(module_dir)
    for name in order:
        archive.host_file("lib/modules/" + name + ".ko", os.path.join(module_dir, name + ".ko"))
    archive.file("lib/modules/load-order", ("\n".join(order) + "\n").encode())
    write_file_atomically(path, archive.finish())
    return path


def shared_libraries(binary):
    """(path in the guest, path on the host) of every library the binary loads."""
    result = subprocess.run(["ldd", binary], capture_output=True, text=True)
    if result.returncode != 0:
        return []  # a static binary
    libraries = []
    for line in result.stdout.splitlines():
        resolved = re.match(r"\s*\S+ => (/\S+)", line)
        loader = re.match(r"\s*(/\S+) \(", line)
        path = resolved.group(1) if resolved else loader.group(1) if loader else None
        if path:
            libraries.append((path, os.path.realpath(path)))
    return libraries


def run_initramfs(path, binary, files):
    """The viewer, its libraries and the files to show, as /usr/bin/pixgrub and /data/."""
    archive = Cpio()
    archive.host_file("usr/bin/pixgrub", binary, 0o755)
    for guest_path, host_path in shared_libraries(binary):
        archive.host_file(guest_path, host_path, 0o755)
    for name, host_path in files.items():
        archive.host_file("data/" + name, host_path, 0o644)
    with open(path, "wb") as out:
        out.write(archive.finish())


def prepare_machine(binary, files, work_dir):
    """Installs what is missing, fills the cache and writes this run's initramfs.
    Returns the paths of the kernel and of the initramfs, and the accelerator to use."""
    root = cache_root()
    os.makedirs(root, exist_ok=True)
    # Machines of several tests may be prepared at once: one at a time installs and fills.
    with open(os.path.join(root, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        ensure_packages()
        package = kernel_to_use(root)
        kernel_dir = fetch_kernel(root, package)
        base = base_initramfs(kernel_dir)
        kernel = os.path.join(kernel_dir, "vmlinux")
        accelerator = choose_accelerator(kernel, root, work_dir)
    extra = os.path.join(work_dir, "run.cpio")
    run_initramfs(extra, binary, files)
    initrd = os.path.join(work_dir, "initrd")
    # The kernel unpacks archives laid end to end, one after the other.
    with open(initrd, "wb") as out:
        for part in (base, extra):
            with open(part, "rb") as source:
                shutil.copyfileobj(source, out)
    os.remove(extra)
    return kernel, initrd, accelerator


# ---- Pictures -----------------------------------------------------------------------------


class Picture:
    """An RGB picture, three bytes per pixel, rows top first."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def rows(self, first, last):
        """The bytes of rows first to last - 1."""
        return self.rgb[first * self.width * 3:last * self.width * 3]

    def __eq__(self, other):
        if not isinstance(other, Picture):
            return False
        return (self.width, self.height, self.rgb) == (other.width, other.height, other.rgb)


def read_ppm(path):
    with open(path, "rb") as source:
        data = source.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise VmError(path + " is not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[position + 1:position + 1 + width * height * 3]
    if len(rgb) != width * height * 3:
        raise VmError(path + " is cut short")
    return Picture(width, height, rgb)


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = abs(estimate - left), abs(estimate - up), abs(estimate - up_left)
    if distances[0] <= distances[1] and distances[0] <= distances[2]:
        return left
    return up if distances[1] <= distances[2] else up_left


def unfilter(kind, line, previous, step):
    """One row of PNG bytes with the row's filter undone."""
    if kind == 0:
        return line
    if kind == 2:
        return bytearray((a + b) & 0xFF for a, b in zip(line, previous))
    out = bytearray(line)
    for i in range(len(out)):
        left = out[i - step] if i >= step else 0
        if kind == 1:
            out[i] = (out[i] + left) & 0xFF
        elif kind == 3:
            out[i] = (out[i] + (left + previous[i]) // 2) & 0xFF
        else:
            up_left = previous[i - step] if i >= step else 0
            out[i] = (out[i] + paeth(left, previous[i], up_left)) & 0xFF
    return out


def read_png(path):
    """An 8-bit RGB PNG without interlace, as pixgrub-export writes it."""
    with open(path, "rb") as source:
        data = source.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise VmError(path + " is not a PNG file")
    position, header, compressed = 8, None, []
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            compressed.append(body)
        position += 12 + length
    if header is None or header[8:13] != b"\x08\x02\x00\x00\x00":
        raise VmError(path + " is not an 8-bit RGB PNG without interlace")
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    raw = zlib.decompress(b"".join(compressed))
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        previous = unfilter(raw[start], raw[start + 1:start + 1 + stride], previous, 3)
        rows.append(bytes(previous))
    return Picture(width, height, b"".join(rows))


def write_png(path, picture):
    def chunk(kind, body):
        return (len(body).to_bytes(4, "big") + kind + body
                + zlib.crc32(kind + body).to_bytes(4, "big"))

    stride = picture.width * 3
    raw = b"".join(b"\x00" + picture.rgb[y * stride:(y + 1) * stride]
                   for y in range(picture.height))
    header = picture.width.to_bytes(4, "big") + picture.height.to_bytes(4, "big")
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header + b"\x08\x02\x00\x00\x00")
                  + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def difference(actual, expected):
    """A short account of where two pictures differ, or None when they are equal."""
    if (actual.width, actual.height) != (expected.width, expected.height):
        return "size %dx%d, expected %dx%d" % (actual.width, actual.height,
                                               expected.width, expected.height)
    if actual.rgb == expected.rgb:
        return None
    count, box = 0, [expected.width, expected.height, -1, -1]
    first = None
    for y in range(expected.height):
        row_a, row_e = actual.rows(y, y + 1), expected.rows(y, y + 1)
        if row_a == row_e:
            continue
        for x in range(expected.width):
            if row_a[x * 3:x * 3 + 3] != row_e[x * 3:x * 3 + 3]:
                count += 1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
                if first is None:
                    first = (x, y, row_a[x * 3:x * 3 + 3].hex(), row_e[x * 3:x * 3 + 3].hex())
    return ("%d pixels differ in columns %d-%d, rows %d-%d; first at (%d, %d): %s, expected %s"
            % ((count, box[0], box[2], box[1], box[3]) + first))


def difference_picture(actual, expected):
    """Equal pixels dimmed, differing ones bright red."""
    out = bytearray(len(expected.rgb))
    for i in range(0, len(expected.rgb), 3):
        if actual.rgb[i:i + 3] == expected.rgb[i:i + 3]:
            out[i:i + 3] = bytes(value // 3 for value in expected.rgb[i:i + 3])
        else:
            out[i:i + 3] = b"\xff\x00\x00"
    return Picture(expected.width, expected.height, bytes(out))


# ---- Keys ---------------------------------------------------------------------------------

# Characters typed with one key of a US keyboard, and those that need shift.
PLAIN_CHARACTERS = {
    " ": "spc", "-": "minus", "=": "equal", "[": "bracket_left", "]": "bracket_right",
    ";": "semicolon", "'": "apostrophe", "`": "grave_accent", "\\": "backslash",
    ",": "comma", ".": "dot", "/": "slash",
}
SHIFTED_CHARACTERS = {
    "!": "1", "@": "2", "#": "3", "$": "4", "%": "5", "^": "6", "&": "7", "*": "8",
    "(": "9", ")": "0", "_": "minus", "+": "equal", "{": "bracket_left",
    "}": "bracket_right", ":": "semicolon", '"': "apostrophe", "~": "grave_accent",
    "|": "backslash", "<": "comma", ">": "dot", "?": "slash",
}
# Named keys: their QEMU key names and the key code the viewer gives them (None: the
# viewer never sees them, the console or the terminal acts on them).
NAMED_KEYS = {
    "enter": (["ret"], 10),
    "esc": (["esc"], 132),
    "up": (["up"], 128),
    "down": (["down"], 129),
    "left": (["left"], 130),
    "right": (["right"], 131),
    "backspace": (["backspace"], 133),
    "pgup": (["pgup"], 134),
    "pgdn": (["pgdn"], 135),
    "f1": (["f1"], 136),
    "space": (["spc"], 32),
    "ctrl-c": (["ctrl", "c"], None),
    "ctrl-z": (["ctrl", "z"], None),
    "alt-f1": (["alt", "f1"], None),
    "alt-f2": (["alt", "f2"], None),
}


def key_qcodes(key):
    """QEMU key names pressed together for one key: a named key or one character."""
    if key in NAMED_KEYS:
        return NAMED_KEYS[key][0]
    if len(key) != 1:
        raise VmError("unknown key " + repr(key))
    if key.isdigit() or "a" <= key <= "z":
        return [key]
    if "A" <= key <= "Z":
        return ["shift", key.lower()]
    if key in PLAIN_CHARACTERS:
        return [PLAIN_CHARACTERS[key]]
    if key in SHIFTED_CHARACTERS:
        return ["shift", SHIFTED_CHARACTERS[key]]
    raise VmError("no key types " + repr(key))


def key_code(key):
    """The code the viewer's key reader makes of the key, or None."""
    if key in NAMED_KEYS:
        return NAMED_KEYS[key][1]
    key_qcodes(key)
    return ord(key)


def parse_keys(text):
    """Keys written as words separated by blanks: single characters, or named keys."""
    keys = text.split()
    for key in keys:
        key_qcodes(key)
    return keys


# ---- The machine --------------------------------------------------------------------------


def qemu_version():
    result = subprocess.run(["qemu-system-x86_64", "--version"], capture_output=True, text=True)
    return result.stdout.split("\n")[0]


def kvm_boots(kernel, work_dir):
    """Whether this kernel starts under KVM here: some hosts offer /dev/kvm from a nested
    hypervisor that never runs the guest, so a short boot is tried and watched."""
    console = os.path.join(work_dir, "kvm-probe.log")
    if os.path.exists(console):
        os.remove(console)
    process = subprocess.Popen(
        ["qemu-system-x86_64", "-nodefaults", "-no-user-config", "-no-reboot", "-m", "256",
         "-accel", "kvm", "-cpu", "host", "-kernel", kernel,
         "-append", "console=ttyS0,115200 panic=-1", "-display", "none",
         "-serial", "file:" + console],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    booted = False
    while time.monotonic() < deadline and process.poll() is None and not booted:
        time.sleep(0.2)
        try:
            with open(console, "rb") as out:
                booted = b"Linux version" in out.read()
        except FileNotFoundError:
            pass
    process.kill()
    process.wait()
    return booted


def choose_accelerator(kernel, cache_dir, work_dir):
    """KVM where it boots the kernel, otherwise emulation (TCG). PIXGRUB_VM_ACCEL=tcg or
    kvm decides without trying; the outcome of a try is kept for this host and QEMU."""
    wanted = os.environ.get("PIXGRUB_VM_ACCEL", "auto")
    if wanted in ("tcg", "kvm"):
        return wanted
    if wanted != "auto":
        raise VmError("PIXGRUB_VM_ACCEL is %r; it can be auto, tcg or kvm" % wanted)
    if not os.access("/dev/kvm", os.R_OK | os.W_OK):
        return "tcg"
    key = hashlib.sha256((os.uname().release + qemu_version() + kernel).encode()).hexdigest()
    verdict_path = os.path.join(cache_dir, "kvm-" + key[:16])
    if not os.path.exists(verdict_path):
        verdict = "kvm" if kvm_boots(kernel, work_dir) else "tcg"
        log("KVM %s here; using %s" % ("works" if verdict == "kvm" else "does not boot", verdict))
        write_file_atomically(verdict_path, verdict.encode())
    with open(verdict_path) as verdict:
        return verdict.read().strip()


ACCELERATORS = {"kvm": ["-accel", "kvm", "-cpu", "host"], "tcg": ["-accel", "tcg", "-cpu", "max"]}


class Machine:
    """One running QEMU with the test machine in it."""

    def __init__(self, kernel, initrd, work_dir, accelerator, window=False, memory_mb=512):
        self.work_dir = work_dir
        self.control_log = os.path.join(work_dir, "control.log")
        self.console_log = os.path.join(work_dir, "console.log")
        self.qmp_path = os.path.join(work_dir, "qmp.sock")
        self.reports = []
        self.read_position = 0
        self.next_key_time = 0.0
        for path in (self.control_log, self.console_log, self.qmp_path):
            if os.path.exists(path):
                os.remove(path)
        accel = ACCELERATORS[accelerator]
        display = ["-display", "gtk"] if window else ["-display", "none"]
        command = (["qemu-system-x86_64", "-nodefaults", "-no-user-config", "-no-reboot",
                    "-m", str(memory_mb), "-smp", "2"] + accel
                   + ["-kernel", kernel, "-initrd", initrd,
                      "-append", "console=ttyS0,115200 loglevel=4 panic=-1"]
                   + display
                   + ["-device", "VGA,xres=%d,yres=%d" % (SCREEN_WIDTH, SCREEN_HEIGHT),
                      "-serial", "file:" + self.console_log,
                      "-serial", "file:" + self.control_log,
                      "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path])
        self.started = time.monotonic()
        self.qemu_output = open(os.path.join(work_dir, "qemu.log"), "wb")
        try:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                            stdout=self.qemu_output, stderr=subprocess.STDOUT)
        except OSError as error:
            raise VmError("QEMU cannot start: %s" % error)
        self.qmp = self._connect_qmp()

    def _connect_qmp(self):
        deadline = time.monotonic() + 20
        while True:
            if self.process.poll() is not None:
                raise VmError("QEMU ended at once with status %d: %s"
                              % (self.process.returncode, self.qemu_messages()))
            try:
                connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                connection.connect(self.qmp_path)
                break
            except OSError:
                connection.close()
                if time.monotonic() > deadline:
                    raise VmError("QEMU's QMP socket did not open")
                time.sleep(0.05)
        self.qmp_stream = connection.makefile("rwb")
        self._qmp_line()  # the greeting
        self.command("qmp_capabilities")
        return connection

    def qemu_messages(self):
        self.qemu_output.flush()
        with open(os.path.join(self.work_dir, "qemu.log"), "rb") as messages:
            return messages.read().decode(errors="replace").strip()

    def _qmp_line(self):
        line = self.qmp_stream.readline()
        if not line:
            raise VmError("QEMU closed its QMP socket: " + self.qemu_messages())
        return json.loads(line)

    def command(self, name, **arguments):
        request = {"execute": name}
        if arguments:
            request["arguments"] = arguments
        self.qmp_stream.write(json.dumps(request).encode() + b"\n")
        self.qmp_stream.flush()
        while True:
            reply = self._qmp_line()
            if "error" in reply:
                raise VmError("QMP %s: %s" % (name, reply["error"].get("desc")))
            if "return" in reply:
                return reply["return"]

    def elapsed(self):
        return time.monotonic() - self.started

    # -- what the guest reports

    def _read_reports(self):
        try:
            with open(self.control_log, "rb") as control:
                control.seek(self.read_position)
                data = control.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n")
        if end < 0:
            return
        self.read_position += end + 1
        for line in data[:end].decode(errors="replace").splitlines():
            line = line.strip("\r")
            if line.startswith("@vm "):
                tag, _, rest = line[4:].partition(" ")
                self.reports.append((tag, rest))
                if tag in ("error", "sanitizer"):
                    log("guest %s: %s" % (tag, rest))

    def wait_report(self, tag, timeout):
        """The text of the first unread report with this tag."""
        deadline = time.monotonic() + timeout
        while True:
            self._read_reports()
            for index, (found, rest) in enumerate(self.reports):
                if found == tag:
                    del self.reports[index]
                    return rest
            if self.process.poll() is not None:
                raise VmError("the machine stopped while waiting for %r; console:\n%s"
                              % (tag, self.console_tail()))
            if time.monotonic() > deadline:
                raise VmError("no %r from the machine in %d s; its console said:\n%s"
                              % (tag, timeout, self.console_tail() or "(nothing)"))
            time.sleep(0.05)

    def take_reports(self, tag):
        self._read_reports()
        found = [rest for name, rest in self.reports if name == tag]
        self.reports = [(name, rest) for name, rest in self.reports if name != tag]
        return found

    def console_tail(self, lines=25):
        try:
            with open(self.console_log, "rb") as console:
                text = console.read().decode(errors="replace")
        except FileNotFoundError:
            return "(no console output)"
        return "\n".join(text.splitlines()[-lines:])

    # -- keyboard and screen

    def press(self, key, hold_ms=30):
        """One key: pressed, held, released. A key pressed while the one before is still
        down can be lost on the way, so each waits until the one before is released."""
        delay = self.next_key_time - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        keys = [{"type": "qcode", "data": name} for name in key_qcodes(key)]
        self.command("send-key", keys=keys, **{"hold-time": hold_ms})
        self.next_key_time = time.monotonic() + hold_ms / 1000 + 0.03

    def type_line(self, text):
        """Types a shell command and Enter."""
        for character in text:
            self.press(character)
        self.press("enter")

    def screen(self):
        path = os.path.join(self.work_dir, "screen.ppm")
        self.command("screendump", filename=path)
        return read_ppm(path)

    def wait_screen(self, accept, timeout):
        """Takes screen dumps until accept(picture) holds; returns (True, picture), or
        (False, the last picture) when the time is up."""
        deadline = time.monotonic() + timeout
        while True:
            picture = self.screen()
            if accept(picture):
                return True, picture
            if time.monotonic() > deadline:
                return False, picture
            time.sleep(0.1)

    def stop(self):
        if self.process.poll() is None:
            try:
                self.command("quit")
            except (VmError, OSError):
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.qemu_output.close()
        try:
            self.qmp.close()
        except OSError:
            pass


def boot(binary, files, work_dir, window=False):
    """Starts the machine and waits for the shell on tty1. Returns the Machine."""
    os.makedirs(work_dir, exist_ok=True)
    kernel, initrd, accelerator = prepare_machine(binary, files, work_dir)
    # The initramfs lives in the machine's memory, the files to show in it twice over.
    data_mb = sum(os.path.getsize(path) for path in files.values()) >> 20
    machine = Machine(kernel, initrd, work_dir, accelerator, window=window,
                      memory_mb=512 + 3 * data_mb)
    try:
        framebuffer = machine.wait_report("fb", 60)
        machine.wait_report("shell", 30)
    except VmError as error:
        machine.stop()
        raise VmError("the machine did not come up (QEMU with %s): %s" % (accelerator, error))
    machine.framebuffer_info = framebuffer
    log("machine up in %.1f s, framebuffer %s" % (machine.elapsed(), framebuffer))
    errors = machine.take_reports("error")
    if errors:
        machine.stop()
        raise VmError("the machine reported: " + "; ".join(errors))
    return machine


if __name__ == "__main__":
    sys.exit("this is a library: run run_vm_tests.py or tools/try-in-vm")
