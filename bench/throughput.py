#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Throughput and peak memory of vantrel-convert and of the window's conversion.

Builds vantrel-convert and the bench programs io_floor and window_conversion in
Release (build/bench unless told otherwise), generates deterministic Intel HEX
files in a temporary folder, with 16-, 32- and 64-byte records, and for
each, in one run, times every command below on that same file, several times
each and interleaved, then prints the medians and their ratios.

  convert           vantrel-convert IN -o OUT: the command line's default, every
                    line checked, in its blocks of 256 KiB
  -w                the same without warnings, so nothing is checked
  -a org            the same with --addresses=org
  --assembler=nasm  the same with --assembler=nasm: the image gathered, then
                    written in address order with the gaps filled
  --assembler=gas   the same for GNU as
  --c-array         the same with --c-array=image
  floor 1 MiB       io_floor: reads IN and writes an output of the conversion's
                    size in blocks of 1 MiB, converting nothing, to a new file
                    (its last one removed first, as the command line replaces
                    its output with a new file)
  objcopy           objcopy -I ihex -O binary IN OUT (GNU binutils)
  srec_cat          srec_cat IN -Intel -o OUT -Binary (Debian's srecord)
  window            window_conversion IN OUT: ConvertHexFile as the window runs
                    it, nothing checked, in blocks of 128 bytes
  window checked    window_conversion --checked: every line checked, in blocks
                    of 128 bytes
  floor 128         io_floor with blocks of 128 bytes, its file emptied in place
                    as the window's conversion empties its output
  baseline          with --baseline-exe, an earlier vantrel-convert IN -o OUT
  base MODE         with --baseline-build, an earlier build's vantrel-convert and
                    window_conversion in each of the modes above (convert, -w,
                    -a org, window, window checked)

Targets: convert at most 2.5 times the 1 MiB floor and -w at most 2.0 times,
both faster than objcopy; -a org at most 1.10 times convert; each preset and
the C array at most 1.5 times convert; the window at
most 1.10 times the 128-byte floor and the window checked at most 1.15 times;
convert at most 1.10 times the baseline; each mode at most 1.05 times the
same mode of the baseline build. The ratios of the command line
against the 128-byte floor are printed too, without a target (its blocks are
not 128 bytes).

It then measures the converter's peak resident set size (GNU time's %M) for a
1 MiB and a large input, and of --assembler=nasm for the large input with its
records in descending order, so that every record goes back: the image's
span plus 16 MiB at most. Unchecked, they must not differ by more than 1 MiB:
the converter works in fixed buffers whatever the input size. Checked, the
difference is shown: the check keeps the runs of addresses it has seen and
reads a record given again back from the file, so it stays flat for regular
files too (bench/conversion_memory.py measures it at 1, 64 and 512 MiB). GNU time is used
rather than wait4 from here because a child forked from Python starts with
Python's resident pages, and the kernel counts those in the child's max RSS.

Exit status: 0 when every target is met, 1 when one is missed, 2 on a failure
of the build, the generator or a run.

  bench/throughput.py                   # 64 MiB, 7 rounds, build/bench
  bench/throughput.py --rounds 11
  bench/throughput.py --baseline-exe /tmp/old/build/cli/vantrel-convert
  bench/throughput.py --baseline-build /tmp/old/build   # its cli/ and bench/ built
  bench/throughput.py generate OUT.hex  # only write the generated file
  bench/throughput.py generate --record-bytes 64 OUT.hex
"""

import argparse
import filecmp
import glob
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
RECORD_BYTES = 16           # data bytes per data record, the usual choice
SHAPES = (16, 32, 64)       # the record sizes timed: the usual one, and longer ones
SEGMENT = 64 * 1024         # an extended linear address record every 64 KiB
EOF_RECORD = b":00000001FF\r\n"
SEED = 20260101             # fixed: the same file on every run
# The targets, as ratios of median wall times (see the docstring).
TARGET_CONVERT_OVER_FLOOR_1M = 2.5
TARGET_UNCHECKED_OVER_FLOOR_1M = 2.0
TARGET_ORG_OVER_DATA = 1.10
TARGET_IMAGE_OVER_DATA = 1.5
TARGET_SORTED_RSS_OVER_SPAN_KIB = 16 * 1024
IMAGE_MODES = ("--assembler=nasm", "--assembler=gas", "--c-array")
TARGET_WINDOW_OVER_FLOOR_128 = 1.10
TARGET_WINDOW_CHECKED_OVER_FLOOR_128 = 1.15
TARGET_OVER_BASELINE = 1.10
TARGET_OVER_BASELINE_BUILD = 1.05
# The modes timed against the same mode of a baseline build.
BASELINE_MODES = ("convert", "-w", "-a org", "window", "window checked")
TARGET_RSS_DIFF_KIB = 1024
MIB_BLOCK = 1024 * 1024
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


def descend(path, out_path):
    """Writes the records of path in descending address order: its 64 KiB
    segments from the top down, each its 04 record and then its data records
    from the last to the first. Returns the span of its data in bytes."""
    with open(path, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    segments = []
    lowest = highest = None
    base = 0
    for line in lines[:-1]:
        kind = line[7:9]
        if kind == b"04":
            base = int(line[9:13], 16) << 16
            segments.append([line])
        else:
            address = base + int(line[3:7], 16)
            count = int(line[1:3], 16)
            lowest = address if lowest is None else min(lowest, address)
            highest = address + count if highest is None else max(highest, address + count)
            segments[-1].append(line)
    with open(out_path, "wb") as out:
        for segment in reversed(segments):
            out.write(segment[0])
            out.write(b"".join(reversed(segment[1:])))
        out.write(lines[-1])
    return highest - lowest


def build(build_dir, with_converter):
    """Configures build_dir for Release and builds the bench programs and, when
    asked, the front end. Returns the folder of the bench programs and the
    front end's path."""
    cmd = ["cmake", "-S", REPO, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    targets = ["io_floor", "window_conversion"] + (["vantrel-convert"] if with_converter else [])
    subprocess.run(["cmake", "--build", build_dir, "--target", *targets,
                    "-j", str(os.cpu_count() or 1)], check=True, stdout=subprocess.DEVNULL)
    exe = os.path.join(build_dir, "cli", "vantrel-convert")
    bench = os.path.join(build_dir, "bench")
    programs = [os.path.join(bench, t) for t in targets[:2]] + ([exe] if with_converter else [])
    for program in programs:
        if not os.access(program, os.X_OK):
            raise RuntimeError(f"no executable at {program}")
    return bench, exe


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


def require_tool(path, package):
    if not (os.access(path, os.X_OK) or shutil.which(path)):
        raise RuntimeError(f"{path} is missing: install the Debian package {package} "
                           f"(source scripts/packages.sh; vantrel_ensure_packages {package})")


def cmd_run(args):
    require_tool(GNU_TIME, "time")
    require_tool("objcopy", "binutils")
    require_tool("srec_cat", "srecord")
    bench, built_exe = build(args.build_dir, with_converter=args.exe is None)
    exe = args.exe or built_exe
    floor = os.path.join(bench, "io_floor")
    window = os.path.join(bench, "window_conversion")
    print(f"converter: {exe}", flush=True)
    with tempfile.TemporaryDirectory(prefix="vantrel-bench-") as tmp:
        big_in = os.path.join(tmp, "big.hex")
        small_in = os.path.join(tmp, "small.hex")
        out = os.path.join(tmp, "out.txt")
        other_out = os.path.join(tmp, "other.out")
        ratios_ok = True
        for record_bytes in SHAPES:
            print(f"-- {record_bytes}-byte records", flush=True)
            size, yielding, expected_lines = generate_hex(big_in, args.size_mib * MIB, record_bytes)
            print(f"input: {size} bytes ({size / MIB:.2f} MiB), {yielding} records with data",
                  flush=True)

            # Every conversion must have converted every record, or its time
            # says nothing; the floors write as many bytes as the conversion.
            convert = [exe, big_in, "-o", out]
            run_child(convert)
            lines = count_lines(out)
            if lines != expected_lines:
                raise RuntimeError(f"output has {lines} lines, expected {expected_lines}")
            output_size = os.path.getsize(out)
            print(f"output: {output_size} bytes, {lines} lines")
            for flags in ([], ["--checked"]):
                run_child([window, *flags, big_in, other_out])
                if not filecmp.cmp(out, other_out, shallow=False):
                    raise RuntimeError("the window's conversion wrote other bytes than the "
                                       "command line")

            # Each command writes a file of its own, so that each replaces or
            # empties the file it wrote itself the round before.
            def own(name):
                return os.path.join(tmp, name + ".out")

            timed = [
                ("convert", [exe, big_in, "-o", own("convert")]),
                ("-w", [exe, "-w", big_in, "-o", own("unchecked")]),
                ("-a org", [exe, "-a", "org", big_in, "-o", own("org")]),
                ("--assembler=nasm", [exe, "--assembler=nasm", big_in, "-o", own("nasm")]),
                ("--assembler=gas", [exe, "--assembler=gas", big_in, "-o", own("gas")]),
                ("--c-array", [exe, "--c-array=image", big_in, "-o", own("c-array")]),
                ("floor 1 MiB",
                 [floor, big_in, own("floor-1m"), str(output_size), str(MIB_BLOCK), "new"]),
                ("objcopy", ["objcopy", "-I", "ihex", "-O", "binary", big_in, own("objcopy")]),
                ("srec_cat", ["srec_cat", big_in, "-Intel", "-o", own("srec_cat"), "-Binary"]),
                ("window", [window, big_in, own("window")]),
                ("window checked", [window, "--checked", big_in, own("window-checked")]),
                ("floor 128", [floor, big_in, own("floor-128"), str(output_size), "128", "empty"]),
            ]
            if args.baseline_exe:
                timed.append(("baseline", [args.baseline_exe, big_in, "-o", own("baseline")]))
            if args.baseline_build:
                # The same commands with the earlier build's programs in their places.
                earlier = {exe: os.path.join(args.baseline_build, "cli", "vantrel-convert"),
                           window: os.path.join(args.baseline_build, "bench", "window_conversion")}
                for program in earlier.values():
                    if not os.access(program, os.X_OK):
                        raise RuntimeError(f"no executable at {program}")
                for name, cmd in list(timed):
                    if name in BASELINE_MODES:
                        base_cmd = [earlier[cmd[0]]] + cmd[1:-1] + [own("base-" + name)]
                        timed.append(("base " + name, base_cmd))
            for _, cmd in timed:
                run_child(cmd)  # warms each program and its output file

            runs = {name: [] for name, _ in timed}
            for i in range(args.rounds):
                # Alternate the order so that none always meets another's leftovers.
                for name, cmd in (timed if i % 2 == 0 else list(reversed(timed))):
                    runs[name].append(run_child(cmd))
            print(f"rounds: {args.rounds} (interleaved); seconds: median wall (median CPU) "
                  "[each wall]")
            medians = {name: show(name, runs[name]) for name in runs}

            def verdict(label, value, target):
                ok = value <= target
                print(f"{label}: {value:.2f} (target <= {target}: "
                      f"{'met' if ok else 'MISSED'})")
                return ok

            def ratio(label, a, b):
                print(f"{label}: {medians[a] / medians[b]:.2f}")

            floor_1m = medians["floor 1 MiB"]
            floor_128 = medians["floor 128"]
            ratios_ok &= verdict("convert / floor 1 MiB", medians["convert"] / floor_1m,
                                 TARGET_CONVERT_OVER_FLOOR_1M)
            ratios_ok &= verdict("-w / floor 1 MiB", medians["-w"] / floor_1m,
                                 TARGET_UNCHECKED_OVER_FLOOR_1M)
            ratios_ok &= verdict("convert / objcopy", medians["convert"] / medians["objcopy"], 1.0)
            ratios_ok &= verdict("-w / objcopy", medians["-w"] / medians["objcopy"], 1.0)
            ratio("convert / srec_cat", "convert", "srec_cat")
            ratio("convert / -w", "convert", "-w")
            ratios_ok &= verdict("-a org / convert", medians["-a org"] / medians["convert"],
                                 TARGET_ORG_OVER_DATA)
            for name in IMAGE_MODES:
                ratios_ok &= verdict(f"{name} / convert", medians[name] / medians["convert"],
                                     TARGET_IMAGE_OVER_DATA)
            ratios_ok &= verdict("window / floor 128", medians["window"] / floor_128,
                                 TARGET_WINDOW_OVER_FLOOR_128)
            ratios_ok &= verdict("window checked / floor 128",
                                 medians["window checked"] / floor_128,
                                 TARGET_WINDOW_CHECKED_OVER_FLOOR_128)
            ratio("convert (256 KiB blocks) / floor 128", "convert", "floor 128")
            ratio("-w (256 KiB blocks) / floor 128", "-w", "floor 128")
            if args.baseline_exe:
                ratio("baseline / floor 1 MiB", "baseline", "floor 1 MiB")
                ratios_ok &= verdict("convert / baseline",
                                     medians["convert"] / medians["baseline"],
                                     TARGET_OVER_BASELINE)
            if args.baseline_build:
                for name in BASELINE_MODES:
                    ratios_ok &= verdict(f"{name} / base {name}",
                                         medians[name] / medians["base " + name],
                                         TARGET_OVER_BASELINE_BUILD)
            for path in glob.glob(os.path.join(tmp, "*.out")) + [out]:
                os.remove(path)

        print("-- peak memory")
        # Peak memory: the largest of three runs for each input size. Unchecked,
        # the conversion works in fixed buffers; checked, it also keeps its runs
        # of addresses, which a regular layout keeps few of.
        generate_hex(small_in, MIB)
        rss_ok = True
        for label, flags in (("-w", ["-w"]), ("convert", [])):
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
                verdict_text = " (the runs of addresses of a regular file; no data bytes)"
            print(f"peak RSS {label}: 1 MiB input {rss_small} KiB, {args.size_mib} MiB input "
                  f"{rss_big} KiB, difference {diff} KiB{verdict_text}")
        # A sorted run: every record goes back, so the whole image is held.
        descending = os.path.join(tmp, "descending.hex")
        span = descend(big_in, descending)
        rss_sorted = max(peak_rss_kib([exe, "--assembler=nasm", descending, "-o", out], tmp)
                         for _ in range(3))
        limit = span // 1024 + TARGET_SORTED_RSS_OVER_SPAN_KIB
        ok = rss_sorted <= limit
        rss_ok = rss_ok and ok
        print(f"peak RSS --assembler=nasm, records in descending order: {rss_sorted} KiB for an "
              f"image of {span // 1024} KiB (target <= span + 16 MiB = {limit} KiB: "
              f"{'met' if ok else 'MISSED'})")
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
    parser.add_argument("--exe", help="time this vantrel-convert instead of building one "
                                      "(the bench programs are still built)")
    parser.add_argument("--baseline-exe",
                        help="also time this vantrel-convert (an earlier build) in the same "
                             "rounds, and compare")
    parser.add_argument("--baseline-build",
                        help="also time an earlier build folder's vantrel-convert and "
                             "window_conversion in every mode, in the same rounds, and compare")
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
