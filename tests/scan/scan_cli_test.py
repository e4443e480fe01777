#!/usr/bin/env python3
"""pixgrub-scan on the command line: its options, messages, exit statuses and outputs.

Usage: scan_cli_test.py PIXGRUB_SCAN
"""

import math
import os
import random
import subprocess
import sys
import tempfile

FAILURES = []


def run(binary, *args):
    return subprocess.run([binary, *args], capture_output=True, text=True, check=False)


def expect(condition, what):
    if not condition:
        FAILURES.append(what)


def dump(path):
    """An 8-bit picture 180 pixels wide and 60 rows high between random bytes; its offset."""
    generator = random.Random(5)
    before = bytes(generator.randrange(256) for _ in range(10000))
    rows = []
    for y in range(60):
        rows.append(bytes(int(128 + 90 * math.sin(x / 8 + y / 19) * math.cos(y / 6 - x / 29))
                          for x in range(180)))
    after = bytes(generator.randrange(256) for _ in range(12000))
    with open(path, "wb") as out:
        out.write(before + b"".join(rows) + after)
    return len(before)


def check_usage_errors(binary, path):
    cases = [
        (["-f", "bogus", path], "format must be 0 to 8, a format's name, its short name or all: "
                                "'bogus'"),
        (["--min-rows", "1", path], "minimum rows must be at least 2: '1'"),
        (["--min-width", "x", path], "minimum width must be a number: 'x'"),
        (["--min-width", "100", "--max-width", "50", path],
         "minimum width 100 is above maximum width 50"),
        (["--frobnicate", path], "unknown option: '--frobnicate'"),
        (["-f"], "option needs a value: '-f'"),
        ([], "missing FILE"),
        ([path, path], f"only one FILE: '{path}'"),
    ]
    for args, message in cases:
        result = run(binary, *args)
        expect(result.returncode == 1, f"{args}: status {result.returncode}, not 1")
        expect(result.stderr == f"pixgrub-scan: {message}\n",
               f"{args}: said {result.stderr!r}, not {message!r}")
        expect(result.stdout == "", f"{args}: printed {result.stdout!r}")


def check_inputs(binary, directory, path):
    missing = os.path.join(directory, "missing.bin")
    result = run(binary, missing)
    expect(result.returncode == 2, f"missing file: status {result.returncode}")
    expect(result.stderr.startswith(f"pixgrub-scan: cannot open '{missing}'"),
           f"missing file: said {result.stderr!r}")
    result = run(binary, directory)
    expect(result.returncode == 2, f"a directory: status {result.returncode}")
    size = os.path.getsize(path)
    result = run(binary, "-o", str(size), path)
    expect(result.returncode == 4, f"offset at the end: status {result.returncode}")
    expect("nothing to scan" in result.stderr, f"offset at the end: said {result.stderr!r}")
    empty = os.path.join(directory, "empty.bin")
    open(empty, "wb").close()
    result = run(binary, empty)
    expect(result.returncode == 4, f"empty file: status {result.returncode}")


def check_outputs(binary, directory, path, picture_at):
    result = run(binary, "--tsv", path)
    expect(result.returncode == 0, f"--tsv: status {result.returncode}: {result.stderr}")
    lines = result.stdout.splitlines()
    expect(len(lines) == 1, f"--tsv: {lines}")
    if lines:
        fields = lines[0].split("\t")
        expect(len(fields) == 5, f"--tsv fields: {fields}")
        expect(abs(int(fields[0]) - picture_at) <= 180, f"--tsv offset: {fields}")
        expect(fields[2:4] == ["4", "180"], f"--tsv format and width: {fields}")
        expect(0 <= float(fields[4]) <= 1, f"--tsv score: {fields}")
    result = run(binary, path)
    table = result.stdout.splitlines()
    expect(result.returncode == 0 and len(table) == 2, f"table: {table}")
    if len(table) == 2:
        expect("8 Bit (Grayscale)" in table[1] and "p x8" in table[1] and "w 180" in table[1],
               f"table row: {table[1]}")
    # Scanning only the data before the picture finds nothing.
    result = run(binary, "--tsv", "-l", "9000", path)
    expect(result.returncode == 0 and result.stdout == "", f"-l: {result.stdout!r}")
    result = run(binary, "--tsv", "-f", "rgb565", path)
    expect(result.returncode == 0 and result.stdout == "", f"-f rgb565: {result.stdout!r}")
    images = os.path.join(directory, "images")
    result = run(binary, "--tsv", "--export", images, path)
    expect(result.returncode == 0, f"--export: status {result.returncode}: {result.stderr}")
    names = sorted(os.listdir(images)) if os.path.isdir(images) else []
    expect(len(names) == 1 and names[0].endswith("-gray8-w180.png"), f"--export: {names}")
    for name in names:
        with open(os.path.join(images, name), "rb") as image:
            expect(image.read(8) == b"\x89PNG\r\n\x1a\n", f"{name} is not a PNG")
    blocker = os.path.join(directory, "not-a-directory")
    open(blocker, "wb").close()
    result = run(binary, "--export", blocker, path)
    expect(result.returncode == 3, f"--export onto a file: status {result.returncode}")


def main():
    binary = sys.argv[1]
    for option in ["-h", "--help"]:
        result = run(binary, option)
        expect(result.returncode == 0 and result.stdout.startswith("Usage: pixgrub-scan"),
               f"{option}: {result.stdout[:40]!r}")
    result = run(binary, "--version")
    expect(result.returncode == 0 and result.stdout.startswith("pixgrub-scan "),
           f"--version: {result.stdout!r}")
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "dump.bin")
        picture_at = dump(path)
        check_usage_errors(binary, path)
        check_inputs(binary, directory, path)
        check_outputs(binary, directory, path, picture_at)
    for failure in FAILURES:
        print("FAILED:", failure)
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
