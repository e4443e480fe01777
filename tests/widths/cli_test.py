#!/usr/bin/env python3
"""pixgrub-widths on the command line: its options, messages, exit statuses and outputs.

Usage: cli_test.py PIXGRUB_WIDTHS
"""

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


def picture_dump(path, width=150, height=60):
    """An 8-bit picture width pixels wide, of random levels on a grid of 10 x 10 pixels blended
    between the grid points, so that nothing in it repeats; between other bytes."""
    generator = random.Random(12)
    grid = [[generator.randrange(256) for _ in range(width // 10 + 2)]
            for _ in range(height // 10 + 2)]
    rows = []
    for y in range(height):
        gy, fy = divmod(y, 10)
        row = []
        for x in range(width):
            gx, fx = divmod(x, 10)
            top = grid[gy][gx] * (10 - fx) + grid[gy][gx + 1] * fx
            bottom = grid[gy + 1][gx] * (10 - fx) + grid[gy + 1][gx + 1] * fx
            row.append((top * (10 - fy) + bottom * fy) // 100)
        rows.append(bytes(row))
    with open(path, "wb") as dump:
        dump.write(bytes(range(256)) * 4 + b"".join(rows) + bytes(512))


def check_errors(binary, directory, dump):
    missing = os.path.join(directory, "missing.bin")
    tiny = os.path.join(directory, "tiny.bin")
    with open(tiny, "wb") as small:
        small.write(b"\x01\x02\x03")
    # (arguments, status, words the message must hold)
    cases = [
        ([], 1, ["no FILE given"]),
        ([dump, dump], 1, ["one FILE only"]),
        (["--bogus", dump], 1, ["unknown option", "--bogus"]),
        (["-f"], 1, ["needs a value"]),
        (["-f", "gray9", dump], 1, ["format", "'gray9'"]),
        (["-b", "8", dump], 1, ["bit must be 7 to 0", "'8'"]),
        (["-o", "12q", dump], 1, ["offset must be a number", "'12q'"]),
        (["-l", "0", dump], 1, ["length must be at least 1", "'0'"]),
        (["-k", "0", dump], 1, ["top must be at least 1"]),
        (["--min", "0", dump], 1, ["min must be at least 1"]),
        (["--min", "100", "--max", "50", dump], 1, ["max must be at least min"]),
        ([missing], 2, ["missing.bin"]),
        ([directory], 2, ["cannot read"]),
        (["-o", "999999", dump], 4, ["offset 999999", "past the end"]),
        (["--min", "13", tiny], 4, ["too few for two rows of 13 pixels"]),
        (["-f", "rgb24", "--min", "2", tiny], 4, ["too few for two rows"]),
    ]
    for args, status, words in cases:
        result = run(binary, *args)
        label = " ".join(args) or "(no arguments)"
        expect(result.returncode == status,
               f"{label}: status {result.returncode}, expected {status}")
        expect(result.stdout == "", f"{label}: printed on standard output: {result.stdout!r}")
        expect(result.stderr.startswith("pixgrub-widths: "),
               f"{label}: message without the program's name: {result.stderr!r}")
        for word in words:
            expect(word in result.stderr, f"{label}: {word!r} not in {result.stderr!r}")
    zeros = os.path.join(directory, "zeros.bin")
    with open(zeros, "wb") as flat:
        flat.write(bytes(4096))
    result = run(binary, zeros)
    expect(result.returncode == 4 and "nothing lines up" in result.stderr,
           f"flat file: status {result.returncode}, {result.stderr!r}")


def check_full_output(binary, dump):
    with open("/dev/full", "w") as full:
        result = subprocess.run([binary, dump], stdout=full, stderr=subprocess.PIPE, text=True,
                                check=False)
    expect(result.returncode == 3 and "cannot write standard output" in result.stderr,
           f"> /dev/full: status {result.returncode}, {result.stderr!r}")


def check_outputs(binary, dump):
    result = run(binary, "--tsv", "-f", "gray8", "-k", "3", dump)
    expect(result.returncode == 0, f"--tsv: status {result.returncode}, {result.stderr!r}")
    lines = result.stdout.splitlines()
    expect(len(lines) == 3, f"--tsv -k 3: {len(lines)} lines")
    fields = [line.split("\t") for line in lines]
    expect(all(len(f) == 3 for f in fields), f"--tsv: not three fields a line: {lines}")
    expect(fields and fields[0][:2] == ["4", "150"], f"--tsv: best is not 4, 150: {lines}")
    scores = [float(f[2]) for f in fields]
    expect(scores == sorted(scores, reverse=True) and all(0 <= s <= 1 for s in scores),
           f"--tsv: scores not 0..1 best first: {scores}")

    result = run(binary, "--format", "8 Bit (Grayscale)", "--top", "2", dump)
    expect(result.returncode == 0, f"table: status {result.returncode}")
    lines = result.stdout.splitlines()
    expect(len(lines) == 3 and lines[0].startswith("rank"), f"table: {lines}")
    expect(len(lines) > 1 and "8 Bit (Grayscale)" in lines[1] and " 150 " in lines[1]
           and "p x8, w 150 Enter" in lines[1], f"table's first row: {lines[1:2]}")

    # From the start-up format no p is pressed; from 8 Bit, eight (5, 6, 7, 8, 0, 1, 2, 3, 4).
    result = run(binary, "-f", "xrgb1555", "-k", "1", dump)
    expect(result.returncode == 0 and " w " in result.stdout and "p x" not in result.stdout,
           f"xrgb1555 keys: {result.stdout!r}")

    # The region: an offset and a length that leave out the picture find something else,
    # -l past the end is cut at the end, hexadecimal numbers are read.
    result = run(binary, "--tsv", "-f", "4", "-o", "0x400", "-l", "0x100000", dump)
    expect(result.returncode == 0 and result.stdout.startswith("4\t150\t"),
           f"-o 0x400 -l 0x100000: {result.stdout!r} {result.stderr!r}")
    result = run(binary, "--tsv", "-f", "4", "--min", "151", "--max", "400", "-k", "9", dump)
    widths = [int(line.split("\t")[1]) for line in result.stdout.splitlines()]
    expect(result.returncode == 0 and widths and all(151 <= w <= 400 for w in widths),
           f"--min 151 --max 400: {widths}")

    for option in ("-h", "--help"):
        result = run(binary, option)
        expect(result.returncode == 0 and result.stdout.startswith("Usage: pixgrub-widths"),
               f"{option}: {result.returncode} {result.stdout[:40]!r}")
        expect("Exit status:" in result.stdout, f"{option}: no exit statuses")
    result = run(binary, "--version")
    expect(result.returncode == 0 and result.stdout.startswith("pixgrub-widths (pixgrub) "),
           f"--version: {result.stdout!r}")


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as directory:
        dump = os.path.join(directory, "dump.bin")
        picture_dump(dump)
        check_errors(binary, directory, dump)
        check_outputs(binary, dump)
        if os.path.exists("/dev/full"):
            check_full_output(binary, dump)
    for failure in FAILURES:
        print("FAILED:", failure)
    print(f"{'0' if FAILURES else '1'} passed, {len(FAILURES)} failed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
