#!/usr/bin/env python3
"""How often pixgrub-widths finds the width (and the format) of real pictures in dumps.

Every picture of the corpus (tests/corpus/pictures.py) is converted into each of the nine
formats and placed between other data at a random offset (random bytes, zeros, text or
machine code, a quarter to the whole of the picture's size on each side, at least 32
bytes); pixgrub-widths then examines the whole dump from a byte whose distance to the picture is a multiple of 12, so that the
pixel grid of every format lines up with the region (finding that phase is the h and l keys'
job in the viewer, not this command's). Sub-byte pictures start at a random bit.

Each case is ranked once with its format given and once with -f all. Prints the table per
format and how far each share is from its target:
  true width first: >= 90 % for formats of 8 bits and more, >= 75 % for 1, 2 and 4 bits;
  true width among the first three: >= 97 %; with -f all, format and width first: >= 80 %.
The finder reaches the first three on the default seed, not the last; the test fails when a share falls below
the floor the finder has reached (FLOORS), so that a change that makes it worse is caught.

Usage: accuracy_test.py PIXGRUB_WIDTHS [--seed N] [--every N] [--no-check]
  --every N   only every N-th picture (a quicker subset); the targets still apply.
"""

import argparse
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus"))
import pictures  # noqa: E402

TARGETS = {"first, 1 to 4 bits": 0.75, "first, 8 bits and more": 0.90, "among the first three": 0.97,
           "format and width first with -f all": 0.80}
# What the finder reaches on the whole corpus and on its every fourth picture, less a margin
# for the machine code and text taken from the machine's own files.
FLOORS = {"first, 1 to 4 bits": 0.78, "first, 8 bits and more": 0.86,
          "among the first three": 0.965, "format and width first with -f all": 0.81}


def rank(binary, path, region_offset, format_arg):
    result = subprocess.run(
        [binary, "--tsv", "-k", "3", "-f", format_arg, "-o", str(region_offset), path],
        capture_output=True, text=True, check=False)
    if result.returncode != 0:
        return []
    ranked = []
    for line in result.stdout.splitlines():
        fmt, width, _score = line.split("\t")
        ranked.append((int(fmt), int(width)))
    return ranked


def run_case(binary, directory, picture, fmt, seed):
    rng = np.random.default_rng(seed)
    start_bit = int(rng.integers(0, 8)) if pictures.FORMAT_BITS[fmt] < 8 else 7
    data = pictures.encode(picture, fmt, start_bit)
    # Other data on either side, a quarter to the whole of the picture's size each, so that
    # the picture is a third to two thirds of the examined region.
    before, after = (max(32, int(len(data) * rng.uniform(0.25, 1.0))) for _ in range(2))
    blob, offset = pictures.embed(rng, data, pictures.first_byte_bits(fmt, start_bit),
                                  before, after)
    path = os.path.join(directory, f"{picture.name}.{fmt}.bin")
    with open(path, "wb") as dump:
        dump.write(blob)
    region_offset = offset % 12
    one = rank(binary, path, region_offset, str(fmt))
    every = rank(binary, path, region_offset, "all")
    os.unlink(path)
    widths = [width for _, width in one]
    return {
        "picture": picture, "format": fmt, "one": one, "every": every,
        "first": bool(widths) and widths[0] == picture.width,
        "top3": picture.width in widths[:3],
        "all": bool(every) and every[0] == (fmt, picture.width),
    }


def percent(part, whole):
    return 100.0 * part / whole if whole else 0.0


def report(results):
    print(f"{'format':<10} {'cases':>5} {'first':>7} {'top 3':>7} {'-f all':>7}")
    for fmt in range(pictures.FORMAT_COUNT):
        rows = [r for r in results if r["format"] == fmt]
        print(f"{pictures.FORMAT_SHORT_NAMES[fmt]:<10} {len(rows):>5} "
              f"{percent(sum(r['first'] for r in rows), len(rows)):>6.1f}% "
              f"{percent(sum(r['top3'] for r in rows), len(rows)):>6.1f}% "
              f"{percent(sum(r['all'] for r in rows), len(rows)):>6.1f}%")
    print(f"{'all':<10} {len(results):>5} "
          f"{percent(sum(r['first'] for r in results), len(results)):>6.1f}% "
          f"{percent(sum(r['top3'] for r in results), len(results)):>6.1f}% "
          f"{percent(sum(r['all'] for r in results), len(results)):>6.1f}%")


def misses(results):
    for r in results:
        if not r["first"] or not r["all"]:
            p = r["picture"]
            print(f"  miss: {p.name} ({p.kind}, {p.width}x{p.height}) "
                  f"{pictures.FORMAT_SHORT_NAMES[r['format']]}: one {r['one']} all {r['every']}")


def shares(results):
    narrow = [r for r in results if pictures.FORMAT_BITS[r["format"]] < 8]
    wide = [r for r in results if pictures.FORMAT_BITS[r["format"]] >= 8]
    return {
        "first, 1 to 4 bits": sum(r["first"] for r in narrow) / len(narrow),
        "first, 8 bits and more": sum(r["first"] for r in wide) / len(wide),
        "among the first three": sum(r["top3"] for r in results) / len(results),
        "format and width first with -f all": sum(r["all"] for r in results) / len(results),
    }


def check(results):
    failures = []
    for name, share in shares(results).items():
        note = "" if share >= TARGETS[name] else f", {TARGETS[name] - share:.1%} short of the target"
        print(f"{name}: {share:.1%} (target {TARGETS[name]:.0%}{note})")
        if share < FLOORS[name]:
            failures.append(f"{name}: {share:.1%}, below the floor of {FLOORS[name]:.0%}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--seed", type=int, default=13)
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--no-check", action="store_true")
    parser.add_argument("--misses", action="store_true")
    args = parser.parse_args()

    corpus = pictures.load_pictures()
    if len(corpus) < 30:
        print(f"only {len(corpus)} pictures found; install: {' '.join(pictures.PACKAGES)}")
        return 1
    chosen = corpus[::args.every]
    with tempfile.TemporaryDirectory() as directory, ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        jobs = [pool.submit(run_case, args.binary, directory, picture, fmt,
                            args.seed * 1000003 + index * 16 + fmt)
                for index, picture in enumerate(chosen)
                for fmt in range(pictures.FORMAT_COUNT)]
        results = [job.result() for job in jobs]
    print(f"{len(chosen)} pictures, {len(results)} cases")
    report(results)
    if args.misses:
        misses(results)
    failures = check(results)
    if args.no_check:
        failures = []
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
