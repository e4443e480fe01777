"""Real pictures turned into raw dumps, for tests that must find pictures in bytes.

The pictures are PNG and JPEG files that Debian packages ship (photos, icons, screenshots,
pixel art, text); they are decoded with Pillow (python3-pil) and converted into the bytes
of each of the viewer's nine pixel formats exactly as the viewer reads them, then placed
between other data (random bytes, zeros, text, machine code).

Interface (all deterministic for a given seed):

    PACKAGES            Debian packages that must be installed (tools/test installs them).
    FORMAT_COUNT, FORMAT_SHORT_NAMES, FORMAT_BITS
                        the nine formats by index, as the viewer and its tools name them.
    Picture             record: name (str), kind (str: photo, icon, screenshot,
                        pixel-art, text), rgb (numpy uint8 array, height x width x 3,
                        composed over white), alpha (numpy uint8 array, height x width).
                        picture.width and picture.height.
    load_pictures(max_pixels=65536)
                        the corpus, list of Picture, each cropped to at most max_pixels
                        pixels (whole rows, the width untouched); missing files are
                        skipped, so check the count.
    encode(picture, format_index, start_bit=7) -> bytes
                        the pixels, row after row with no padding, as the viewer reads
                        them from bit start_bit of the first byte (sub-byte formats; the
                        bits above the first field are 0, the last byte padded with 0).
                        Gray formats take the luminance, 1 bit a threshold at its mean.
    filler(rng, kind, length) -> bytes
                        other data: kind is "random", "zeros", "text" or "code".
    first_byte_bits(format_index, start_bit) -> int
                        how many low bits of the first byte the picture occupies.
    embed(rng, data, own_bits=8, before=None, after=None) -> (blob, offset)
                        data placed between two fillers of random kinds and lengths
                        (1 to 16 KiB each unless given); offset is where data begins.
                        The bits of the first byte above its own_bits low bits come
                        from the filler, so a sub-byte picture encoded from start_bit
                        (own_bits = first_byte_bits(...)) starts at (offset, start_bit).
"""

import os
from dataclasses import dataclass

import numpy as np
from PIL import Image

PACKAGES = ["python3-pil", "python3-numpy", "python-matplotlib-data", "tango-icon-theme",
            "lbreakout2-data", "libgtk-3-doc"]

FORMAT_COUNT = 9
FORMAT_SHORT_NAMES = ["gray1", "gray2", "gray4", "gray4r", "gray8", "xrgb1555", "rgb565",
                      "rgb24", "xrgb8888"]
FORMAT_BITS = [1, 2, 4, 4, 8, 16, 16, 24, 32]

_TANGO = "/usr/share/icons/Tango"
_MPL = "/usr/share/matplotlib/mpl-data"
_LB = "/usr/share/games/lbreakout2"
_GTK = "/usr/share/gtk-doc/html/gtk3"

# (kind, path): widths from 16 to 1280, odd and even, square and strip-shaped.
_SOURCES = [
    ("photo", f"{_MPL}/sample_data/grace_hopper.jpg"),
    ("photo", f"{_LB}/gfx/AbsoluteB/back2.png"),
    ("photo", f"{_LB}/gfx/AbsoluteB/menuback.png"),
    ("photo", f"{_LB}/gfx/back2.png"),
    ("photo", f"{_LB}/gfx/Oz/back0.png"),
    ("photo", f"{_LB}/gfx/cr_back.png"),
    ("icon", f"{_TANGO}/16x16/apps/accessories-calculator.png"),
    ("icon", f"{_TANGO}/22x22/apps/accessories-text-editor.png"),
    ("icon", f"{_TANGO}/24x24/emotes/face-angel.png"),
    ("icon", f"{_TANGO}/32x32/status/weather-clear-night.png"),
    ("icon", f"{_TANGO}/32x32/apps/config-users.png"),
    ("icon", f"{_MPL}/images/matplotlib_large.png"),
    ("icon", f"{_MPL}/images/home_large.png"),
    ("screenshot", f"{_GTK}/aboutdialog.png"),
    ("screenshot", f"{_GTK}/builder-shortcuts.png"),
    ("screenshot", f"{_GTK}/inspector.png"),
    ("screenshot", f"{_GTK}/filechooser.png"),
    ("screenshot", f"{_GTK}/notebook.png"),
    ("screenshot", f"{_GTK}/expanders.png"),
    ("screenshot", f"{_GTK}/combo-box-entry.png"),
    ("screenshot", f"{_GTK}/printdialog.png"),
    ("screenshot", f"{_GTK}/gedit-shortcuts.png"),
    ("screenshot", f"{_GTK}/bloatpad-xfce.png"),
    ("screenshot", f"{_GTK}/figure-hierarchical-drawing.png"),
    ("screenshot", f"{_GTK}/layout-btrl.png"),
    ("screenshot", f"{_GTK}/ease.png"),
    ("pixel-art", f"{_LB}/gfx/paddle.png"),
    ("pixel-art", f"{_LB}/gfx/bricks.png"),
    ("pixel-art", f"{_LB}/gfx/AbsoluteB/bricks.png"),
    ("pixel-art", f"{_LB}/gfx/extras.png"),
    ("pixel-art", f"{_LB}/gfx/explosions.png"),
    ("pixel-art", f"{_LB}/gfx/life.png"),
    ("pixel-art", f"{_LB}/gfx/weapon.png"),
    ("pixel-art", f"{_LB}/gfx/balloon.png"),
    ("pixel-art", f"{_LB}/gfx/warp.png"),
    ("pixel-art", f"{_LB}/gfx/loading.png"),
    ("pixel-art", f"{_GTK}/slices.png"),
    ("text", f"{_LB}/gui_theme/font.png"),
    ("text", f"{_LB}/gfx/f_white.png"),
    ("text", f"{_LB}/gfx/f_tiny_black.png"),
    ("text", f"{_LB}/gfx/f_yellow.png"),
    ("text", f"{_MPL}/sample_data/logo2.png"),
    ("text", f"{_GTK}/figure-windowed-label.png"),
]


@dataclass
class Picture:
    name: str
    kind: str
    rgb: np.ndarray
    alpha: np.ndarray

    @property
    def width(self):
        return self.rgb.shape[1]

    @property
    def height(self):
        return self.rgb.shape[0]


def _decode(path):
    with Image.open(path) as image:
        rgba = np.asarray(image.convert("RGBA"), dtype=np.float64)
    alpha = rgba[:, :, 3:4] / 255.0
    rgb = rgba[:, :, :3] * alpha + 255.0 * (1.0 - alpha)
    return np.rint(rgb).astype(np.uint8), rgba[:, :, 3].astype(np.uint8)


def load_pictures(max_pixels=65536):
    pictures = []
    for kind, path in _SOURCES:
        if not os.path.exists(path):
            continue
        rgb, alpha = _decode(path)
        rows = max(2, min(rgb.shape[0], max_pixels // rgb.shape[1]))
        name = os.path.relpath(path, "/usr/share").replace("/", "_")
        pictures.append(Picture(name, kind, rgb[:rows], alpha[:rows]))
    return pictures


def _luminance(picture):
    weights = np.array([0.299, 0.587, 0.114])
    return np.rint(picture.rgb.astype(np.float64) @ weights).clip(0, 255).astype(np.uint8)


def _pack_fields(values, bits, start_bit, swapped):
    """Fields of `bits` bits in the order the viewer's cursor visits them from start_bit."""
    per_byte = 8 // bits
    first_field = (8 - bits - (start_bit - start_bit % bits)) // bits
    fields = first_field + np.arange(values.size)
    shifts = 8 - bits - (fields % per_byte) * bits
    if swapped:
        shifts = 4 - shifts
    out = np.zeros((fields[-1] // per_byte) + 1 if values.size else 0, dtype=np.uint32)
    np.add.at(out, fields // per_byte, values.astype(np.uint32) << shifts)
    return out.astype(np.uint8).tobytes()


def _words(values):
    return values.astype("<u2").tobytes()


def encode(picture, format_index, start_bit=7):
    rgb = picture.rgb.reshape(-1, 3).astype(np.uint32)
    r, g, b = rgb[:, 0], rgb[:, 1], rgb[:, 2]
    gray = _luminance(picture).reshape(-1)
    if format_index == 0:
        return _pack_fields((gray > gray.mean()).astype(np.uint8), 1, start_bit, False)
    if format_index == 1:
        return _pack_fields(gray >> 6, 2, start_bit, False)
    if format_index in (2, 3):
        return _pack_fields(gray >> 4, 4, start_bit, format_index == 3)
    if format_index == 4:
        return gray.tobytes()
    if format_index == 5:
        return _words(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
    if format_index == 6:
        return _words(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
    if format_index == 7:
        return picture.rgb.reshape(-1).tobytes()
    if format_index == 8:
        a = picture.alpha.reshape(-1).astype(np.uint32)
        return np.stack([b, g, r, a], axis=1).astype(np.uint8).tobytes()
    raise ValueError(f"no format {format_index}")


_TEXT_SOURCES = ["/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0"]
_CODE_SOURCES = ["/bin/ls", "/usr/bin/ls", "/bin/sh"]


def _slice_of_file(rng, paths, length):
    for path in paths:
        if os.path.exists(path):
            with open(path, "rb") as source:
                data = source.read()
            if len(data) > length:
                start = int(rng.integers(0, len(data) - length))
                return data[start:start + length]
            return (data * (length // max(1, len(data)) + 1))[:length]
    return bytes(rng.integers(32, 127, length, dtype=np.uint8))


def filler(rng, kind, length):
    if kind == "random":
        return rng.integers(0, 256, length, dtype=np.uint8).tobytes()
    if kind == "zeros":
        return bytes(length)
    if kind == "text":
        return _slice_of_file(rng, _TEXT_SOURCES, length)
    if kind == "code":
        return _slice_of_file(rng, _CODE_SOURCES, length)
    raise ValueError(f"no filler kind {kind}")


FILLER_KINDS = ["random", "zeros", "text", "code"]


def first_byte_bits(format_index, start_bit):
    bits = FORMAT_BITS[format_index]
    if bits >= 8:
        return 8
    return start_bit - start_bit % bits + bits


def embed(rng, data, own_bits=8, before=None, after=None):
    before = int(rng.integers(1024, 16385)) if before is None else before
    after = int(rng.integers(1024, 16385)) if after is None else after
    head = bytearray(filler(rng, FILLER_KINDS[int(rng.integers(0, 4))], before))
    tail = filler(rng, FILLER_KINDS[int(rng.integers(0, 4))], after)
    body = bytearray(data)
    if own_bits < 8 and body:
        # The bits of the first byte above the picture's first field belong to the filler.
        above = 0xFF & ~((1 << own_bits) - 1)
        body[0] = (body[0] & ~above & 0xFF) | (int(rng.integers(0, 256)) & above)
    return bytes(head) + bytes(body) + tail, len(head)
