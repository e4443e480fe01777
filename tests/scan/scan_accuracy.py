#!/usr/bin/env python3
"""How well pixgrub-scan finds the pictures of an archive built from real pictures.

Each archive holds the pictures of the shared corpus (tests/corpus/pictures.py: pictures
that Debian packages ship, decoded and converted into the viewer's formats), each in one of
the nine formats chosen at random, in random order, with other data between them such as a
real archive has: zlib streams of text, text, machine code, runs of zeros, tables of small
integers (bytes, 16- and 32-bit words, random or rising) and random bytes. Between two
pictures lie one to three pieces of that data, 256 bytes to 8 KiB each.

A picture is found when a reported region starts within one row of its first byte, ends
within one row of its last byte, and has its format and width. Recall is the share of the
pictures found; precision the share of the reported regions that find a picture.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import zlib

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus"))
import pictures as corpus  # noqa: E402

# What the scanner reaches today, less a margin: a loss shows as a failure. The targets are
# 90 % either way (--check); see the README for the figures.
FLOOR_RECALL = 0.92
FLOOR_PRECISION = 0.92

FILLER_KINDS = ["compressed", "text", "code", "zeros", "integers", "random"]


def text(rng, length):
    return corpus.filler(rng, "text", length)


def compressed(rng, length):
    """Whole zlib streams of text, one after another, as an archive stores its files."""
    out = bytearray()
    while len(out) < length:
        out += zlib.compress(text(rng, int(rng.integers(2048, 32768))), int(rng.integers(1, 10)))
    return bytes(out[:length])


def integers(rng, length):
    """A table of small numbers: counts, lengths or rising offsets, 1, 2 or 4 bytes each."""
    size = int(rng.choice([1, 2, 4]))
    count = length // size + 1
    if rng.integers(0, 2) == 0:
        values = rng.integers(0, int(rng.choice([16, 100, 1000])), count)
    else:
        values = np.cumsum(rng.integers(0, int(rng.choice([4, 64, 512])), count))
    values = values % (1 << (8 * size))
    return values.astype(f"<u{size}").tobytes()[:length]


def filler(rng, kind, length):
    if kind == "compressed":
        return compressed(rng, length)
    if kind == "integers":
        return integers(rng, length)
    return corpus.filler(rng, kind, length)


def between(rng):
    out = bytearray()
    for _ in range(int(rng.integers(1, 4))):
        kind = FILLER_KINDS[int(rng.integers(0, len(FILLER_KINDS)))]
        out += filler(rng, kind, int(rng.integers(256, 8193)))
    return bytes(out)


def build_archive(rng, pictures):
    """The archive's bytes and, per picture, (offset, length, format, width, name)."""
    blob = bytearray()
    truth = []
    for index in rng.permutation(len(pictures)):
        picture = pictures[index]
        format_index = int(rng.integers(0, corpus.FORMAT_COUNT))
        data = corpus.encode(picture, format_index)
        blob += between(rng)
        truth.append((len(blob), len(data), format_index, picture.width, picture.name))
        blob += data
    blob += between(rng)
    return bytes(blob), truth


def row_bytes(format_index, width):
    return (width * corpus.FORMAT_BITS[format_index] + 7) // 8


def matches(region, picture):
    offset, length, format_index, width = region[:4]
    p_offset, p_length, p_format, p_width = picture[:4]
    if format_index != p_format or width != p_width:
        return False
    row = row_bytes(p_format, p_width)
    return (abs(offset - p_offset) <= row and
            abs((offset + length) - (p_offset + p_length)) <= row)


def scan(scanner, path):
    output = subprocess.run([scanner, "--tsv", path], check=True, capture_output=True,
                            text=True).stdout
    regions = []
    for line in output.splitlines():
        offset, length, format_index, width, score = line.split("\t")
        regions.append((int(offset), int(length), int(format_index), int(width), float(score)))
    return regions


def overlapping(regions, picture):
    start, end = picture[0], picture[0] + picture[1]
    return [r for r in regions if r[0] < end and r[0] + r[1] > start]


def evaluate(scanner, seed, pictures, verbose):
    rng = np.random.default_rng(seed)
    blob, truth = build_archive(rng, pictures)
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "archive.bin")
        with open(path, "wb") as out:
            out.write(blob)
        regions = scan(scanner, path)
    found = [p for p in truth if any(matches(r, p) for r in regions)]
    true_regions = [r for r in regions if any(matches(r, p) for p in truth)]
    if verbose:
        for picture in truth:
            mark = "found" if picture in found else "MISSED"
            near = overlapping(regions, picture)
            print(f"  {mark:6} {picture[4][-44:]:44} f{picture[2]} w{picture[3]:<5} "
                  f"at {picture[0]:>8} +{picture[1]:<7} reported: "
                  + "; ".join(f"f{r[2]} w{r[3]} at {r[0]} +{r[1]} ({r[4]:.2f})" for r in near))
        for region in regions:
            if region in true_regions:
                continue
            # What a false region covers: the pictures it overlaps, in what share of it.
            def share(p):
                shared = min(region[0] + region[1], p[0] + p[1]) - max(region[0], p[0])
                return 100 * shared // region[1]
            covered = [p for p in truth if overlapping([region], p)]
            what = "; ".join(f"{p[4][-30:]} f{p[2]} w{p[3]} {share(p)} %"
                             for p in covered) or "no picture"
            print(f"  FALSE  f{region[2]} w{region[3]} at {region[0]} +{region[1]} "
                  f"({region[4]:.2f}) over: {what}")
    return len(truth), len(found), len(regions), len(true_regions), len(blob)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scanner", nargs="?", help="the pixgrub-scan to measure")
    parser.add_argument("--write", metavar="PATH",
                        help="only write archive 0 (or --only's) to PATH and its pictures to "
                        "PATH.tsv")
    parser.add_argument("--only", type=int, metavar="N", help="archive N alone")
    parser.add_argument("--seeds", type=int, default=2, help="archives to build (2)")
    parser.add_argument("--first", type=int, default=0, metavar="K",
                        help="build archives K to K+SEEDS-1 (0)")
    parser.add_argument("--max-pixels", type=int, default=65536)
    parser.add_argument("--every", type=int, default=1, help="every N-th picture only (1)")
    parser.add_argument("--check", action="store_true", help="fail below 90 %% either way")
    parser.add_argument("--floor", action="store_true",
                        help="fail below what the scanner reaches today (FLOOR_*)")
    parser.add_argument("-v", "--verbose", action="store_true")
    args = parser.parse_args()
    # The scanner reports pictures of 16 rows and more unless told otherwise.
    pictures = [p for p in corpus.load_pictures(args.max_pixels) if p.height >= 16]
    pictures = pictures[::args.every]
    if args.write:
        blob, truth = build_archive(np.random.default_rng(args.only or 0), pictures)
        with open(args.write, "wb") as out:
            out.write(blob)
        with open(args.write + ".tsv", "w", encoding="utf-8") as out:
            for offset, length, format_index, width, name in truth:
                out.write(f"{offset}\t{length}\t{format_index}\t{width}\t{name}\n")
        return
    if not args.scanner:
        parser.error("the scanner to measure is missing")
    totals = np.zeros(5, dtype=np.int64)
    for seed in [args.only] if args.only is not None else range(args.first, args.first + args.seeds):
        result = evaluate(args.scanner, seed, pictures, args.verbose)
        totals += result
        print(f"archive {seed}: {result[4]} bytes, {result[0]} pictures, {result[1]} found; "
              f"{result[2]} regions reported, {result[3]} of them pictures")
    pictures_total, found, reported, true_reported, _ = totals
    recall = found / pictures_total
    precision = true_reported / reported if reported else 0.0
    print(f"recall {100 * recall:.1f} % ({found} of {pictures_total}), "
          f"precision {100 * precision:.1f} % ({true_reported} of {reported})")
    if args.check and (recall < 0.9 or precision < 0.9):
        sys.exit(1)
    if args.floor and (recall < FLOOR_RECALL or precision < FLOOR_PRECISION):
        print(f"below the floor: recall {FLOOR_RECALL:.0%}, precision {FLOOR_PRECISION:.0%}")
        sys.exit(1)


if __name__ == "__main__":
    main()
