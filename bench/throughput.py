#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Throughput and peak memory of vantrel-convert against `dd bs=128`.

Builds vantrel-convert in Release (build/bench unless told otherwise),
generates deterministic Intel HEX files in a temporary folder, with 16-byte and
with 64-byte records, and for each in one run times the conversion and
`dd if=IN of=OUT bs=128` on that same file, several
times each and interleaved, then prints the medians and their ratio. dd copies
the bytes through 128-byte blocks and does nothing else, which is the floor for
a converter that must read and write through 128-byte blocks too.

Each file is converted three ways: with -w (nothing to report, so nothing is
checked: the window's work), as the command line does by default (every line
checked, warnings shown) and with --addresses=org; with --baseline-exe, an
earlier build is timed in the same rounds as a fourth. Targets: the unchecked
conversion within the dd ratios below, the checked one within 1.25 times the
unchecked, org within 1.10 times the checked, and the checked one within 1.10
times the baseline's time.

It then measures the converter's peak resident set size (GNU time's %M) for a
1 MiB and a large input. Unchecked, they must not differ by more than 1 MiB:
the converter works in fixed buffers whatever the input size. Checked, the
difference is shown: the check holds the data bytes it has seen. GNU time is used
rather than wait4 from here because a child forked from Python starts with
Python's resident pages, and the kernel counts those in the child's max RSS.

Exit status: 0 when every target is met, 1 when one is missed, 2 on a failure
of the build, the generator or a run.

  bench/throughput.py                   # 64 MiB, 7 rounds, build/bench
  bench/throughput.py --rounds 11
  bench/throughput.py --baseline-exe /tmp/old/build/cli/vantrel-convert
  bench/throughput.py generate OUT.hex  # only write the generated file
  bench/throughput.py generate --record-bytes 64 OUT.hex
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
RECORD_BYTES = 16           # data bytes per data record, the usual choice
SHAPES = (16, 64)           # the record sizes timed: the usual one, and a long one
SEGMENT = 64 * 1024         # an extended linear address record every 64 KiB
EOF_RECORD = b":00000001FF\r\n"
SEED = 20260101             # fixed: the same file on every run
# By record size. A 64-byte record line of 141 characters gives four
# statement lines, 340 characters: the output is 2.41 times the input (1.89
# times for 16-byte records), so it takes that many times dd's 128-byte writes.
TARGET_RATIO = {16: 2.0, 64: 2.5}
# The checked conversions (the command line's default and --addresses=org)
# against the same conversion unchecked (-w), and against a baseline build.
TARGET_CHECKED_OVER_UNCHECKED = 1.25
TARGET_ORG_OVER_DATA = 1.10
TARGET_OVER_BASELINE = 1.10
TARGET_RSS_DIFF_KIB = 1024
GNU_TIME = "/usr/bin/time"  # Debian package time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def record(address, rtype, data):
    """One record line with its checksum and CR LF."""
    fields = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + data
    checksum = (-sum(fields)) & 0xFF
    return b":" + fields.hex().upper().encode() + b"%02X\r\n" % checksum


def statement_lines(record_bytes):
    """The lines one record of record_bytes data bytes gives with the directive
    DB: one while it fits in 101 characters (19 bytes), else 19 bytes a line
    at most, shared out evenly."""
    per_line = 19
    return 1 if record_bytes <= per_line else -(-record_bytes // per_line)


def generate_hex(path, size_bytes, record_bytes=RECORD_BYTES):
    """Writes a valid Intel HEX file of at most size_bytes (as close as whole
    records allow): data records of record_bytes bytes at consecutive
    addresses, an extended linear address record at the start of every 64 KiB,
    and the end-of-file record. Returns (file size, number of records with a
    non-zero count, number of statement lines they give)."""
    rng = random.Random(SEED)
    data_len = len(record(0, 0, bytes(record_bytes)))
    ela_len = len(record(0, 4, bytes(2)))
    budget = size_bytes - len(EOF_RECORD)
    written = 0
    yielding = 0
    lines = 0
    address = 0
    chunk = []
    with open(path, "wb") as out:
        while True:
            low = address & 0xFFFF
            starts_segment = low == 0 or low + record_bytes > SEGMENT
            if starts_segment:
                address = (address + SEGMENT - 1) // SEGMENT * SEGMENT
                low = 0
            need = data_len + (ela_len if starts_segment else 0)
            if written + need > budget:
                break
            if starts_segment:
                chunk.append(record(0, 4, (address >> 16).to_bytes(2, "big")))
                yielding += 1
                lines += 1
            chunk.append(record(low, 0, rng.randbytes(record_bytes)))
            yielding += 1
            lines += statement_lines(record_bytes)
            written += need
            address += record_bytes
            if len(chunk) >= 4096:
                out.write(b"".join(chunk))
                chunk.clear()
        chunk.append(EOF_RECORD)
        out.write(b"".join(chunk))
    return written + len(EOF_RECORD), yielding, lines


def build(build_dir):
    """Configures build_dir for Release and builds the front end."""
    cmd = ["cmake", "-S", REPO, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "vantrel-convert",
                    "-j", str(os.cpu_count() or 1)], check=True, stdout=subprocess.DEVNULL)
    exe = os.path.join(build_dir, "cli", "vantrel-convert")
    if not os.access(exe, os.X_OK):
        raise RuntimeError(f"no executable at {exe}")
    return exe


def run_child(cmd):
    """Runs cmd to its end; returns (wall, user CPU, system CPU) in seconds."""
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RuntimeError(f"{' '.join(cmd)} exited with {code}")
    return wall, usage.ru_utime, usage.ru_stime


def peak_rss_kib(cmd, tmp):
    """The max RSS of cmd in KiB, as GNU time reports it."""
    report = os.path.join(tmp, "rss")
    subprocess.run([GNU_TIME, "-f", "%M", "-o", report] + cmd, check=True,
                   stdin=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1])


def show(name, runs):
    """Prints the medians of wall, user and system time and every wall time."""
    wall, user, system = (statistics.median(r[k] for r in runs) for k in range(3))
    print(f"{name}: {wall:.3f} (user {user:.3f}, sys {system:.3f})  "
          f"[{', '.join(f'{r[0]:.3f}' for r in runs)}]")
    return wall


def count_lines(path):
    """Lines ending in CR LF; the output holds no other LF."""
    with open(path, "rb") as f:
        return sum(block.count(b"\n") for block in iter(lambda: f.read(MIB), b""))


def cmd_run(args):
    if not os.access(GNU_TIME, os.X_OK):
        raise RuntimeError(f"{GNU_TIME} is missing: install the Debian package time "
                           "(source scripts/packages.sh; vantrel_ensure_packages time)")
    exe = args.exe or build(args.build_dir)
    print(f"converter: {exe}", flush=True)
    with tempfile.TemporaryDirectory(prefix="vantrel-bench-") as tmp:
        big_in = os.path.join(tmp, "big.hex")
        small_in = os.path.join(tmp, "small.hex")
        out = os.path.join(tmp, "out.txt")
        dd_out = os.path.join(tmp, "dd.out")
        ratios_ok = True
        for record_bytes in SHAPES:
            print(f"-- {record_bytes}-byte records", flush=True)
            size, yielding, expected_lines = generate_hex(big_in, args.size_mib * MIB, record_bytes)
            print(f"input: {size} bytes ({size / MIB:.2f} MiB), {yielding} records with data",
                  flush=True)

            # -w: nothing to report, so nothing is checked: the window's work.
            unchecked = [exe, "-w", big_in, "-o", out]
            convert = [exe, big_in, "-o", out]
            org = [exe, "-a", "org", big_in, "-o", out]
            dd = ["dd", f"if={big_in}", f"of={dd_out}", "bs=128", "status=none"]
            timed = [("unchecked (-w)", unchecked), ("convert", convert), ("-a org", org)]
            if args.baseline_exe:
                timed.append(("baseline", [args.baseline_exe, big_in, "-o", out]))

            # The run under test must have converted every record, or its time says nothing.
            run_child(convert)
            lines = count_lines(out)
            if lines != expected_lines:
                raise RuntimeError(f"output has {lines} lines, expected {expected_lines}")
            print(f"output: {os.path.getsize(out)} bytes, {lines} lines")
            run_child(dd)  # warms dd and its output file as the conversion was warmed

            runs = {name: [] for name, _ in timed}
            runs["dd bs=128"] = []
            commands = timed + [("dd bs=128", dd)]
            for i in range(args.rounds):
                # Alternate the order so that none always meets another's leftovers.
                for name, cmd in (commands if i % 2 == 0 else list(reversed(commands))):
                    runs[name].append(run_child(cmd))
            print(f"rounds: {args.rounds} (interleaved); seconds: median wall (median CPU) "
                  "[each wall]")
            medians = {name: show(name, runs[name]) for name in runs}
            base = medians["dd bs=128"]

            def verdict(label, value, target):
                ok = value <= target
                print(f"{label}: {value:.2f} (target <= {target}: "
                      f"{'met' if ok else 'MISSED'})")
                return ok

            target = TARGET_RATIO[record_bytes]
            ratios_ok &= verdict("ratio unchecked/dd", medians["unchecked (-w)"] / base, target)
            print(f"ratio convert/dd: {medians['convert'] / base:.2f}")
            ratios_ok &= verdict("ratio convert/unchecked",
                                 medians["convert"] / medians["unchecked (-w)"],
                                 TARGET_CHECKED_OVER_UNCHECKED)
            ratios_ok &= verdict("ratio org/convert", medians["-a org"] / medians["convert"],
                                 TARGET_ORG_OVER_DATA)
            if args.baseline_exe:
                print(f"ratio baseline/dd: {medians['baseline'] / base:.2f}")
                ratios_ok &= verdict("ratio convert/baseline",
                                     medians["convert"] / medians["baseline"],
                                     TARGET_OVER_BASELINE)
            os.remove(out)
            os.remove(dd_out)

        print("-- peak memory")
        # Peak memory: the largest of three runs for each input size. Unchecked,
        # the conversion works in fixed buffers; checked, it also holds the data
        # bytes it has seen, to tell a repeat from a contradiction.
        generate_hex(small_in, MIB)
        rss_ok = True
        for label, flags in (("unchecked (-w)", ["-w"]), ("convert", [])):
            rss_small = max(peak_rss_kib([exe, *flags, small_in, "-o", out], tmp)
                            for _ in range(3))
            rss_big = max(peak_rss_kib([exe, *flags, big_in, "-o", out], tmp) for _ in range(3))
            diff = rss_big - rss_small
            if flags:
                ok = abs(diff) <= TARGET_RSS_DIFF_KIB
                rss_ok = rss_ok and ok
                verdict_text = (f" (target within {TARGET_RSS_DIFF_KIB} KiB: "
                                f"{'met' if ok else 'MISSED'})")
            else:
                verdict_text = " (the data bytes of the last input held, a byte per byte)"
            print(f"peak RSS {label}: 1 MiB input {rss_small} KiB, {args.size_mib} MiB input "
                  f"{rss_big} KiB, difference {diff} KiB{verdict_text}")
    return 0 if ratios_ok and rss_ok else 1


def cmd_generate(args):
    size, yielding, lines = generate_hex(args.output, args.size_mib * MIB, args.record_bytes)
    print(f"{args.output}: {size} bytes, {yielding} records with data, {lines} statement lines",
          flush=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size-mib", type=int, default=64, help="input size (default 64)")
    sub = parser.add_subparsers(dest="command")
    gen = sub.add_parser("generate", help="only write the generated Intel HEX file")
    gen.add_argument("output")
    gen.add_argument("--record-bytes", type=int, default=RECORD_BYTES, choices=SHAPES,
                     help="data bytes per record (default 16)")
    parser.add_argument("--rounds", type=int, default=7, help="timed runs of each (default 7)")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build", "bench"),
                        help="Release build folder (default build/bench)")
    parser.add_argument("--exe", help="use this vantrel-convert instead of building one")
    parser.add_argument("--baseline-exe",
                        help="also time this vantrel-convert (an earlier build) in the same "
                             "rounds, and compare")
    args = parser.parse_args()
    if args.size_mib < 1 or args.rounds < 1:
        parser.error("--size-mib must be at least 1 and --rounds at least 1")
    try:
        return cmd_generate(args) if args.command == "generate" else cmd_run(args)
    except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
        print(f"throughput.py: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
