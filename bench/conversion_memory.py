#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Peak memory of conversions by vantrel-convert at 1 MiB, 64 MiB and 512 MiB.

For each size the script generates, in a temporary folder, the Intel HEX file
of 16-byte records that throughput.py times (bench/throughput.py generate),
and converts it once each way under GNU time, printing the peak resident set
size (%M) and the wall time:

  unchecked  `vantrel-convert -w IN -o OUT`: nothing to report, nothing checked
  checked    `vantrel-convert IN -o OUT`, the default: every line checked, the
             records given again read back from the file
  piped      `vantrel-convert - -o OUT` with the file through a pipe, which the
             check cannot read again: it keeps a byte for each address given

Every output must have the lines the records give. Target: the checked
conversion of 512 MiB below 16 MiB.

Exit status: 0 when the target is met and every output is right, 1 otherwise,
2 on a failure of the build, the generator or a run.

  bench/conversion_memory.py                    # builds build/conversion-memory
  bench/conversion_memory.py --exe PATH --sizes 1,64
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from converter_build import build_converter  # noqa: E402
import throughput  # noqa: E402  (its generator and line count)

MIB = 1024 * 1024
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GNU_TIME = "/usr/bin/time"
TARGET_KIB = 16 * 1024  # checked, at 512 MiB
TARGET_SIZE = 512



def convert(exe, flags, path, out, tmp, piped):
    """Peak KiB and seconds of one conversion; raises when it fails."""
    report = os.path.join(tmp, "time.txt")
    feeder = subprocess.Popen(["cat", path], stdout=subprocess.PIPE) if piped else None
    cmd = [GNU_TIME, "-f", "%e %M", "-o", report, exe, *flags, "-" if piped else path, "-o", out]
    run = subprocess.run(cmd, stdin=feeder.stdout if piped else subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if feeder:
        feeder.stdout.close()
        feeder.wait()
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd[5:])}: status {run.returncode}: "
                           f"{run.stderr.decode(errors='replace').strip()}")
    with open(report) as f:
        seconds, kib = f.read().split()[-2:]
    return int(kib), float(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", help="use this vantrel-convert instead of building one")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build", "conversion-memory"))
    parser.add_argument("--sizes", default="1,64,512", help="input sizes in MiB (default 1,64,512)")
    args = parser.parse_args()
    sizes = [int(n) for n in args.sizes.split(",")]
    if not os.access(GNU_TIME, os.X_OK):
        print(f"{GNU_TIME} is missing: install the Debian package time", file=sys.stderr)
        return 2
    try:
        exe = os.path.abspath(args.exe) if args.exe else build_converter(args.build_dir)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"conversion_memory.py: build failed: {e}", file=sys.stderr)
        return 2
    print(f"converter: {exe}")
    ways = [("unchecked", ["-w"], False), ("checked", [], False), ("piped", [], True)]
    print(f"{'input':>8} {'bytes':>11} " +
          " ".join(f"{name + ' KiB':>14} {'s':>6}" for name, _, _ in ways))
    ok = True
    with tempfile.TemporaryDirectory(prefix="vantrel-conversion-memory-") as tmp:
        for size in sizes:
            path = os.path.join(tmp, f"in-{size}.hex")
            out = os.path.join(tmp, "out.txt")
            try:
                _, _, lines = throughput.generate_hex(path, size * MIB)
                row = []
                for name, flags, piped in ways:
                    kib, seconds = convert(exe, flags, path, out, tmp, piped)
                    got = throughput.count_lines(out)
                    if got != lines:
                        print(f"  FAIL: {name}: {got} output lines, expected {lines}")
                        ok = False
                    row.append((name, kib, seconds))
                    os.remove(out)
            except (OSError, RuntimeError) as e:
                print(f"conversion_memory.py: {e}", file=sys.stderr)
                return 2
            print(f"{size:>4} MiB {os.path.getsize(path):>11} " +
                  " ".join(f"{kib:>14} {seconds:>6.2f}" for _, kib, seconds in row), flush=True)
            checked = dict((name, kib) for name, kib, _ in row)["checked"]
            if size == TARGET_SIZE and checked >= TARGET_KIB:
                print(f"  FAIL: checked {checked} KiB, the target is below {TARGET_KIB} KiB")
                ok = False
            os.remove(path)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
