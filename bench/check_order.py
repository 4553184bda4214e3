#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""`vantrel-convert --check` of records in address order against random order.

For each size (0.25 M, 1 M, 2 M and 4 M records by default) the script writes
two Intel HEX files in a temporary folder that hold the same lines: N data
records of 16 bytes at consecutive addresses, each after an extended linear
address record of its own, and the end-of-file record. In the first file the
pairs stand in address order, in the second in a random order (a fixed seed,
so the same file on every run); the third is the second with the first pair
given again at its end, which the check reports as a repeat. It checks each
with `--check`, several times, interleaved and alternating which goes first,
and prints the median wall times, the cost per record and the ratios to
address order. With --baseline-exe, an earlier build checks the same files in
the same rounds. Each run must print the summary "FILE: well-formed, R
records" (", 1 warning" for the third).

Target: random order, with or without the repeat, within 3 times address
order at 2 M records (and at every size the script runs).

Exit status: 0 when every target is met, 1 when one is missed, 2 on a failure
of the build or a run.

  bench/check_order.py                          # builds build/check-order
  bench/check_order.py --exe PATH --baseline-exe OLD --rounds 5
  bench/check_order.py --sizes 250000,4000000
"""

import argparse
import array
import os
import random
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from converter_build import build_converter  # noqa: E402
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEED = 20260102
RECORD_BYTES = 16
TARGET_RATIO = 3.0
EOF_RECORD = b":00000001FF\r\n"
SIZES = (250_000, 1_000_000, 2_000_000, 4_000_000)


def line(address, rtype, data):
    fields = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + data
    return b":" + fields.hex().upper().encode() + b"%02X\r\n" % ((-sum(fields)) & 0xFF)


# The data of record i is one of 256 patterns, by i's low byte.
PATTERNS = [bytes((k * 7 + b * 13) & 0xFF for b in range(RECORD_BYTES)) for k in range(256)]


def pair(i):
    """Record i: its extended linear address record and its data record."""
    address = i * RECORD_BYTES
    return (line(0, 4, (address >> 16).to_bytes(2, "big")) +
            line(address & 0xFFFF, 0, PATTERNS[i & 0xFF]))


def write(path, order, again=False):
    with open(path, "wb") as out:
        chunk = []
        for i in order:
            chunk.append(pair(i))
            if len(chunk) == 8192:
                out.write(b"".join(chunk))
                chunk.clear()
        if again:
            chunk.append(pair(0))
        chunk.append(EOF_RECORD)
        out.write(b"".join(chunk))



def timed_check(exe, path, records, warnings):
    """Wall seconds of `exe --check path`; fails unless the summary is the expected one."""
    start = time.perf_counter()
    run = subprocess.run([exe, "--check", path], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    expected = f"{path}: well-formed, {records} records"
    if warnings:
        expected += f", {warnings} warning" + ("s" if warnings > 1 else "")
    # The summary is the first line; the address ranges follow it.
    summary = next(iter(run.stdout.decode(errors="replace").splitlines()), "")
    if run.returncode != 0 or summary != expected:
        raise RuntimeError(f"{exe} --check {path}: status {run.returncode}, '{summary}', "
                           f"expected '{expected}'")
    return wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", help="use this vantrel-convert instead of building one")
    parser.add_argument("--baseline-exe", help="also time this vantrel-convert in the same rounds")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build", "check-order"))
    parser.add_argument("--rounds", type=int, default=5, help="timed runs of each (default 5)")
    parser.add_argument("--sizes", default=",".join(str(n) for n in SIZES),
                        help="records per file, comma-separated")
    args = parser.parse_args()
    sizes = [int(n) for n in args.sizes.split(",")]
    if args.rounds < 1 or any(n < 1 for n in sizes):
        parser.error("--rounds and every size must be at least 1")
    try:
        exe = os.path.abspath(args.exe) if args.exe else build_converter(args.build_dir)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"check_order.py: build failed: {e}", file=sys.stderr)
        return 2
    builds = [("current", exe)]
    if args.baseline_exe:
        builds.append(("baseline", os.path.abspath(args.baseline_exe)))
    for name, path in builds:
        print(f"{name}: {path}")
    print(f"rounds: {args.rounds}, interleaved; seconds: median wall [each wall]")
    ok = True
    with tempfile.TemporaryDirectory(prefix="vantrel-check-order-") as tmp:
        for n in sizes:
            # Each kind: its file, its lines that start with ':', its warnings.
            files = {"ordered": (os.path.join(tmp, f"ordered-{n}.hex"), 2 * n + 1, 0),
                     "random": (os.path.join(tmp, f"random-{n}.hex"), 2 * n + 1, 0),
                     "random-again": (os.path.join(tmp, f"again-{n}.hex"), 2 * n + 3, 1)}
            kinds = list(files)
            order = array.array("I", range(n))
            write(files["ordered"][0], order)
            random.Random(SEED).shuffle(order)
            write(files["random"][0], order)
            write(files["random-again"][0], order, again=True)
            del order
            print(f"-- {n} records of {RECORD_BYTES} bytes: "
                  f"{os.path.getsize(files['ordered'][0])} bytes, {2 * n + 1} lines", flush=True)
            runs = [(b, kind) for b, _ in builds for kind in kinds]
            times = {run: [] for run in runs}
            exes = dict(builds)
            try:
                for r in range(args.rounds):
                    for b, kind in (runs if r % 2 == 0 else list(reversed(runs))):
                        times[(b, kind)].append(timed_check(exes[b], *files[kind]))
            except (OSError, RuntimeError) as e:
                print(f"check_order.py: {e}", file=sys.stderr)
                return 2
            for b, _ in builds:
                med = {kind: statistics.median(times[(b, kind)]) for kind in kinds}
                for kind in kinds:
                    each = ", ".join(f"{t:.3f}" for t in times[(b, kind)])
                    print(f"{b} {kind}: {med[kind]:.3f} s, {med[kind] / n * 1e6:.3f} us a record "
                          f"[{each}]")
                for kind in kinds[1:]:
                    ratio = med[kind] / med["ordered"]
                    if b == "current":
                        met = ratio <= TARGET_RATIO
                        ok = ok and met
                        print(f"{b} {kind} / ordered: {ratio:.2f} (target <= {TARGET_RATIO}: "
                              f"{'met' if met else 'MISSED'})")
                    else:
                        print(f"{b} {kind} / ordered: {ratio:.2f}")
            if args.baseline_exe:
                for kind in kinds:
                    now = statistics.median(times[("current", kind)])
                    then = statistics.median(times[("baseline", kind)])
                    print(f"current / baseline, {kind}: {now / then:.2f}")
            for path, _, _ in files.values():
                os.remove(path)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
