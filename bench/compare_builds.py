#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Same bytes from two builds: runs an earlier and a later vantrel-convert (and,
when given, the two builds' bench program window_conversion) over the same
inputs with the same options, and compares the output file's bytes (or that
none was left), standard output, standard error and the exit status of
every run.

Inputs: every file of tests/fuzz/corpus, samples/demo.hex, a few files of
its own (CASES), the generated files of bench/throughput.py (16- and
64-byte records, 1 MiB each), and every FILE given (for example the firmware of
tests/realfiles/check-real-firmware.sh, fetched with its -d FOLDER). For
each input, every combination of
  the conversion: --addresses=data, data -w (nothing checked, the window's
    way), data --strict, skip, org, and --check;
  the byte format: 0xFF, 0FFh;
  the directive: DB, .byte, the empty one, "db";
then every assembler preset that the base lists (--assembler=help) and
--c-array, each with the default lines and with --bytes-per-line=1, 7 and
255, --line-end=lf, --fill=0x00 and --max-fill=16; and, with --window,
window_conversion IN OUT and --checked.

Both builds run in the same folder under the same names, one after the other,
so that every name in a message is the same.

  bench/compare_builds.py --base OLD/cli/vantrel-convert --new NEW/cli/vantrel-convert
  bench/compare_builds.py --base ... --new ... --window OLD/bench/window_conversion \\
      NEW/bench/window_conversion FIRMWARE.hex...

Prints the number of runs compared and each difference; exit status 0 when
every run matched, 1 otherwise, 2 when a program is missing.
"""

import argparse
import glob
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "bench"))
import throughput  # noqa: E402  (the generator of its inputs)

CONVERSIONS = (
    ["-a", "data"],
    ["-a", "data", "-w"],
    ["-a", "data", "--strict"],
    ["-a", "skip"],
    ["-a", "org"],
    ["--check"],
)
# The image outputs, which take no byte format or directive (image_kinds):
# each with its own lines and then with each of IMAGE_SETTINGS.
IMAGE_SETTINGS = (
    [],
    ["--bytes-per-line=1"],
    ["--bytes-per-line=7"],
    ["--bytes-per-line=255", "--line-end=lf"],
    ["--fill=0x00", "--max-fill=16"],
)
FORMATS = ("0xFF", "0FFh")
DIRECTIVES = ("DB", ".byte", "", "db")
OUTPUT = "out.asm"
# Inputs of our own for what the corpus holds little of: addresses that wrap
# inside a record, small letters, data given twice, long records, lines after
# the end, start records.
CASES = {
    "segment-wrap.hex": b":020000021000EC\n:04fffe00aabbccddf1\n:020002001122C9\n:00000001FF\n",
    "linear-wrap.hex": b":02000004FFFFFC\r\n:14FFF000000102030405060708090A0B0C0D0E0F101112133F\r\n"
                       b":00000001FF\r\n",
    "twice.hex": b":03000000010203F7\n:03000000010203F7\n:0300010011223396\n"
                 b":0400000300001234B3\n:0400000300001235B2\n:00000001FF\n:0100000044BB\nend\n",
    "long.hex": b":20002000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FD0\n"
                b":ff000000" + b"ab" * 255 + b"00\n:00000001FF\n",
    "gaps.hex": b":020100000102FA\n:0102000011EC\n:0102010022DA\n:03001000C0FFEE40\n"
                b":0000000000\n:00000001FF\n",
}


def run(cmd, folder):
    """Runs cmd in folder; returns what a run shows: status, streams, output."""
    out_path = os.path.join(folder, OUTPUT)
    if os.path.exists(out_path):
        os.remove(out_path)
    done = subprocess.run(cmd, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=600)
    output = None
    if os.path.exists(out_path):
        with open(out_path, "rb") as f:
            output = f.read()
    return done.returncode, done.stdout, done.stderr, output


def describe(a, b):
    names = ("exit status", "standard output", "standard error", "output file")
    return ", ".join(n for n, x, y in zip(names, a, b) if x != y)


def image_kinds(program):
    """Every preset that `program` lists in --assembler=help, and the C array."""
    listing = subprocess.run([program, "--assembler=help"], capture_output=True, text=True,
                             check=True).stdout
    presets = re.findall(r"^  (\S+)  ", listing, re.MULTILINE)
    if not presets:
        raise SystemExit(f"compare_builds: {program} --assembler=help lists no preset")
    return [["--assembler=" + name] for name in presets] + [["--c-array=image"]]


def inputs(folder, extra):
    files = sorted(glob.glob(os.path.join(REPO, "tests", "fuzz", "corpus", "*", "*")))
    files.append(os.path.join(REPO, "samples", "demo.hex"))
    for name, text in CASES.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(text)
        files.append(path)
    for record_bytes in throughput.SHAPES:
        path = os.path.join(folder, f"generated-{record_bytes}.hex")
        throughput.generate_hex(path, 1024 * 1024, record_bytes)
        files.append(path)
    return files + [os.path.abspath(f) for f in extra]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--base", required=True, help="the earlier vantrel-convert")
    parser.add_argument("--new", required=True, help="the later vantrel-convert")
    parser.add_argument("--window", nargs=2, metavar=("BASE", "NEW"),
                        help="the two builds' window_conversion")
    parser.add_argument("files", nargs="*", help="more inputs")
    args = parser.parse_args()
    programs = [args.base, args.new] + (args.window or [])
    for program in programs:
        if not os.access(program, os.X_OK):
            print(f"compare_builds: no program at {program}", file=sys.stderr)
            return 2
    base, new = (os.path.abspath(p) for p in (args.base, args.new))

    kinds = image_kinds(base)
    compared = 0
    differences = []
    with tempfile.TemporaryDirectory() as tmp:
        work = os.path.join(tmp, "run")
        os.mkdir(work)
        files = inputs(tmp, args.files)
        for path in files:
            shown = os.path.relpath(path, REPO) if path.startswith(REPO) else path
            runs = []
            for conversion, form, directive in itertools.product(CONVERSIONS, FORMATS, DIRECTIVES):
                options = conversion + ["-f", form, "-d", directive]
                if "--check" not in conversion:
                    options += ["-o", OUTPUT]
                runs.append((options, [base] + options + [path], [new] + options + [path]))
            for kind, settings in itertools.product(kinds, IMAGE_SETTINGS):
                options = kind + settings + ["-o", OUTPUT]
                runs.append((options, [base] + options + [path], [new] + options + [path]))
            if args.window:
                for checked in ([], ["--checked"]):
                    old_w, new_w = (os.path.abspath(p) for p in args.window)
                    runs.append((["window"] + checked, [old_w] + checked + [path, OUTPUT],
                                 [new_w] + checked + [path, OUTPUT]))
            for options, old_cmd, new_cmd in runs:
                a = run(old_cmd, work)
                b = run(new_cmd, work)
                compared += 1
                if a != b:
                    differences.append(f"{shown} {' '.join(repr(o) for o in options)}: "
                                       f"{describe(a, b)} differ")
        shutil.rmtree(work)
    print(f"{compared} runs compared over {len(files)} inputs, {len(differences)} differ")
    for line in differences:
        print("  " + line)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
