#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Peak memory of `vantrel-convert --check` for large generated inputs.

The checker keeps, for each address given, the line that gave it, as runs of
records that follow one another by fixed steps; it reads the data bytes back
from a regular file when a record gives an address again. Its memory should
follow the runs, not the records. This script generates deterministic Intel
HEX files in a temporary folder, checks each once under GNU time and prints
its peak resident set size (%M), the wall time and the summary line the check
printed:

  ones-2M          2,000,000 one-byte data records at consecutive addresses
  ones-10M         10,000,000 of them
  records16-64MiB  the 64 MiB file of 16-byte records that throughput.py times
  separate-1M      1,000,000 one-byte records, each one address past the
                   previous one's end: a million separate ranges
  descending-1M    1,000,000 contiguous one-byte records from the highest
                   address down
  alternating-2M   2,000,000 records of 1 and 2 bytes in turn at consecutive
                   addresses
  descending-2M    2,000,000 contiguous one-byte records from the highest
                   address down
  every-other-2M   2,000,000 one-byte records at every other address

Every file has an extended linear address record at the start of each 64 KiB
and ends in the end-of-file record, so each must be reported well-formed.

Exit status: 0 when ones-2M and each of the last three peak below 32 MiB and
every summary is the expected one, 1 otherwise, 2 on a failure of the build
or a run.

  bench/check_memory.py                       # builds build/check-memory
  bench/check_memory.py --exe PATH            # measure another binary
  bench/check_memory.py --cases ones-2M,separate-1M
  bench/check_memory.py --piped               # and each file through a pipe
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from converter_build import build_converter  # noqa: E402
import throughput  # noqa: E402  (its 64 MiB generator)

MIB = 1024 * 1024
SEGMENT = 64 * 1024
EOF_RECORD = b":00000001FF\r\n"
TARGET_KIB = 32 * 1024  # for the cases of TARGETED
TARGETED = ("ones-2M", "alternating-2M", "descending-2M", "every-other-2M")
GNU_TIME = "/usr/bin/time"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def one_byte_records(path, count, stride, descending=False):
    """Writes `count` one-byte data records, record i at address stride * i,
    with an extended linear address record before each 64 KiB but the first,
    and the end-of-file record; `descending` writes them from the last record
    to the first, with an address record before every 64 KiB. Returns the
    number of lines that start with ':'."""
    per_segment = SEGMENT // stride
    # Every segment holds the same offsets and data, so one segment's lines
    # serve for all of them.
    block = [throughput.record(k * stride, 0, bytes([(k * 7 + 0x5A) & 0xFF]))
             for k in range(per_segment)]
    sizes = [min(per_segment, count - first) for first in range(0, count, per_segment)]
    segments = list(enumerate(sizes))
    if descending:
        segments.reverse()
    records = 0
    with open(path, "wb") as out:
        for segment, n in segments:
            if segment > 0 or descending:
                out.write(throughput.record(0, 4, segment.to_bytes(2, "big")))
                records += 1
            out.write(b"".join(reversed(block[:n]) if descending else block[:n]))
            records += n
        out.write(EOF_RECORD)
    return records + 1


def alternating_records(path, count):
    """Writes `count` data records of 1 and 2 bytes in turn at consecutive
    addresses from 0 (record 2k at 3k, record 2k + 1 at 3k + 1), an extended
    linear address record before each record that starts a new 64 KiB, and
    the end-of-file record. Returns the number of lines that start with ':'."""
    lines = []
    upper = 0
    records = 0
    with open(path, "wb") as out:
        for k in range(count):
            address = k // 2 * 3 + k % 2
            if address >> 16 != upper:
                upper = address >> 16
                lines.append(throughput.record(0, 4, upper.to_bytes(2, "big")))
            data = bytes((address + b) * 7 & 0xFF for b in range(1 + k % 2))
            lines.append(throughput.record(address & 0xFFFF, 0, data))
            if len(lines) >= 8192:
                records += len(lines)
                out.write(b"".join(lines))
                lines.clear()
        lines.append(EOF_RECORD)
        records += len(lines)
        out.write(b"".join(lines))
    return records


def records16(path):
    throughput.generate_hex(path, 64 * MIB, 16)
    with open(path, "rb") as f:
        return sum(block.count(b"\n") for block in iter(lambda: f.read(MIB), b""))


CASES = {
    "ones-2M": lambda path: one_byte_records(path, 2_000_000, 1),
    "ones-10M": lambda path: one_byte_records(path, 10_000_000, 1),
    "records16-64MiB": records16,
    "separate-1M": lambda path: one_byte_records(path, 1_000_000, 2),
    "descending-1M": lambda path: one_byte_records(path, 1_000_000, 1, descending=True),
    "alternating-2M": lambda path: alternating_records(path, 2_000_000),
    "descending-2M": lambda path: one_byte_records(path, 2_000_000, 1, descending=True),
    "every-other-2M": lambda path: one_byte_records(path, 2_000_000, 2),
}



def check(exe, path, tmp, piped=False):
    """Runs `exe --check path` under GNU time, or with `piped` `exe --check -`
    with the file coming through a pipe; returns (exit status, seconds, peak
    KiB, the summary line)."""
    report = os.path.join(tmp, "time.txt")
    feeder = subprocess.Popen(["cat", path], stdout=subprocess.PIPE) if piped else None
    run = subprocess.run([GNU_TIME, "-f", "%e %M", "-o", report, exe, "--check",
                          "-" if piped else path],
                         stdin=feeder.stdout if piped else subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if feeder:
        feeder.stdout.close()
        feeder.wait()
    with open(report) as f:
        seconds, kib = f.read().split()[-2:]
    # The summary is the first line; the address ranges follow it.
    summary = next(iter(run.stdout.decode(errors="replace").splitlines()), "")
    return run.returncode, float(seconds), int(kib), summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", help="use this vantrel-convert instead of building one")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build", "check-memory"),
                        help="Release build folder (default build/check-memory)")
    parser.add_argument("--cases", default=",".join(CASES),
                        help="comma-separated cases (default: all)")
    parser.add_argument("--piped", action="store_true",
                        help="also check each file through a pipe, whose data bytes are kept")
    args = parser.parse_args()
    names = args.cases.split(",")
    unknown = [n for n in names if n not in CASES]
    if unknown:
        parser.error(f"unknown case {unknown[0]}; the cases are {', '.join(CASES)}")
    if not os.access(GNU_TIME, os.X_OK):
        print(f"{GNU_TIME} is missing: install the Debian package time", file=sys.stderr)
        return 2
    try:
        exe = os.path.abspath(args.exe) if args.exe else build_converter(args.build_dir)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"check_memory.py: build failed: {e}", file=sys.stderr)
        return 2
    print(f"checker: {exe}")
    print(f"{'case':<16} {'input bytes':>12} {'records':>10} {'seconds':>8} {'peak KiB':>9}  "
          + (f"{'piped KiB':>9}  " if args.piped else "") + "summary")
    ok = True
    with tempfile.TemporaryDirectory(prefix="vantrel-check-memory-") as tmp:
        for name in names:
            path = os.path.join(tmp, name + ".hex")
            records = CASES[name](path)
            status, seconds, kib, summary = check(exe, path, tmp)
            piped = ""
            if args.piped:
                piped_status, _, piped_kib, piped_summary = check(exe, path, tmp, piped=True)
                piped = f"{piped_kib:>9}  "
                piped_expected = f"standard input: well-formed, {records} records"
                if piped_status != 0 or piped_summary != piped_expected:
                    print(f"  FAIL: through a pipe, status {piped_status}, '{piped_summary}'")
                    ok = False
            shown = summary.replace(path, name + ".hex")
            print(f"{name:<16} {os.path.getsize(path):>12} {records:>10} {seconds:>8.2f} "
                  f"{kib:>9}  {piped}{shown}", flush=True)
            expected = f"{path}: well-formed, {records} records"
            if status != 0 or summary != expected:
                print(f"  FAIL: status {status}, expected the summary '{expected}'")
                ok = False
            if name in TARGETED and kib >= TARGET_KIB:
                print(f"  FAIL: {kib} KiB, the target is below {TARGET_KIB} KiB")
                ok = False
            os.remove(path)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
