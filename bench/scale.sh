#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Converts inputs far beyond what a linker writes with vantrel-convert and
# reports each run's size, time and peak memory (GNU time):
#   long-line   one line of over 2 GiB, without a single line end
#   records     over 4 GiB of records
#   1MiB-lines  1 GiB in lines of 1 MiB
#   tiny-lines  50 million lines of 0 to 13 characters
#   garbage     1 GiB of random bytes (byte 26 left out, as it ends the input)
# It fails when an output is not what the input must give, or when a run's
# peak memory exceeds that of a one-line input by more than 1 MiB: the run
# works in fixed buffers, so memory must not follow the input. The runs pass
# -w: with nothing to report nothing is checked, as in the window; a checked
# conversion also holds the data bytes it has seen (bench/check_memory.py).
#
#   bench/scale.sh [--exe PATH] [--build-dir DIR] [--dir SCRATCH_PARENT]
#
# Needs about 14 GiB free under the scratch folder's parent (TMPDIR, or /tmp);
# the files of one case are removed before the next is made, and everything
# at the end. Takes a few minutes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

exe=
build_dir=build/scale
parent=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
  case $1 in
    --exe) exe=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    *)
      echo "usage: bench/scale.sh [--exe PATH] [--build-dir DIR] [--dir SCRATCH_PARENT]" >&2
      exit 2
      ;;
  esac
done

if [ -z "$exe" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DVANTREL_GUI=OFF -DVANTREL_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build_dir" -j"$(nproc)" --target vantrel-convert >/dev/null
  exe=$build_dir/cli/vantrel-convert
fi
exe=$(realpath "$exe")

needed_kib=$((14 * 1024 * 1024))
free_kib=$(df -Pk "$parent" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$needed_kib" ]; then
  echo "bench/scale.sh: $((free_kib / 1024 / 1024)) GiB free under $parent, 14 GiB needed" >&2
  exit 1
fi
scratch=$(mktemp -d "$parent/vantrel-scale-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

# COUNT bytes of hex digits, without a line end. (A process substitution, so
# that the generator's end by SIGPIPE fails nothing.)
digits() {
  head -c "$1" < <(yes 0123456789ABCDEF | tr -d '\n')
}

# Writes FILE COUNT times into the standard output.
repeat() {
  local i
  for ((i = 0; i < $2; i++)); do cat "$1"; done
}

# Converts in.hex into out.TXT under GNU time; prints the table row and sets
# rss (KiB) for the caller.
convert() {
  local name=$1 stats seconds
  /usr/bin/time -o time.txt -f '%e %M' "$exe" -w in.hex -o out.TXT
  read -r seconds rss <time.txt
  printf '%-11s %15s %15s %9s %10s\n' "$name" "$(stat -c %s in.hex)" "$(stat -c %s out.TXT)" \
    "$seconds" "$rss"
  if [ "$name" != baseline ] && [ "$rss" -gt $((baseline_rss + 1024)) ]; then
    fail "$name: peak memory $rss KiB, the one-line input took $baseline_rss KiB"
  fi
}

printf '%-11s %15s %15s %9s %10s\n' case "input bytes" "output bytes" seconds "peak KiB"

printf ':0300300002337A1E\r\n' >in.hex
baseline_rss=0
convert baseline
baseline_rss=$rss
[ "$(cat out.TXT)" = $' DB 0x02,0x33,0x7A\r' ] || fail "baseline: wrong output"

# Over 2 GiB in one line: only its first 521 characters count.
{ printf ':20000000'; digits $((2 * 1024 * 1024 * 1024 + 4096)); } >in.hex
head -c 521 in.hex >first.hex
"$exe" -w first.hex -o first.TXT
convert long-line
cmp -s out.TXT first.TXT || fail "long-line: not the statements of the line's first 521 characters"
rm -f in.hex out.TXT first.hex first.TXT

# Over 4 GiB of records: a block of 4096 records of all shapes, repeated.
python3 - <<'EOF'
lines = [":020000040800F2"]
for i in range(4096):
    size = (i % 32) + 1
    data = [(i * 7 + b * 13) & 0xFF for b in range(size)]
    fields = [size, (i * 16 >> 8) & 0xFF, (i * 16) & 0xFF, 0] + data
    lines.append(":" + "".join("%02X" % f for f in fields) + "%02X" % (-sum(fields) & 0xFF))
open("block.hex", "wb").write(("\r\n".join(lines) + "\r\n").encode())
EOF
cp block.hex in.hex
"$exe" -w block.hex -o block.TXT
copies=$(((4 * 1024 * 1024 * 1024) / $(stat -c %s block.hex) + 1))
repeat block.hex "$copies" >in.hex
convert records
[ "$(stat -c %s out.TXT)" -eq $(($(stat -c %s block.TXT) * copies)) ] || fail "records: output size"
repeat block.TXT "$copies" | cmp -s - out.TXT || fail "records: output differs"
rm -f in.hex out.TXT block.hex block.TXT

# 1 GiB in 1 MiB lines.
{ printf ':10000000'; digits $((1024 * 1024 - 11)); printf '\r\n'; } >line.hex
repeat line.hex 1024 >in.hex
"$exe" -w line.hex -o line.TXT
convert 1MiB-lines
repeat line.TXT 1024 | cmp -s - out.TXT || fail "1MiB-lines: output differs"
rm -f in.hex out.TXT line.hex line.TXT

# 50 million tiny lines: empty, a colon alone, a one-byte record, an empty
# line after a CR LF, a short record, an empty line after a CR.
python3 -c 'open("round.hex", "wb").write(b"\r\n:\r\n:01000000AA55\r\n\n:1\r\r" * 10000)'
repeat round.hex 1000 >in.hex
"$exe" -w round.hex -o round.TXT
convert tiny-lines
repeat round.TXT 1000 | cmp -s - out.TXT || fail "tiny-lines: output differs"
rm -f in.hex out.TXT round.hex round.TXT

# 1 GiB of random bytes.
head -c $((1024 * 1024 * 1024)) < <(tr -d '\032' </dev/urandom) >in.hex
convert garbage
python3 - <<'EOF' || fail "garbage: malformed output"
out = open("out.TXT", "rb").read()
assert out == b"" or out.endswith(b"\r\n")
for line in out[:-2].split(b"\r\n") if out else []:
    assert line.startswith(b" DB ") and len(line) <= 101, line
EOF
rm -f in.hex out.TXT

if [ "$failures" -ne 0 ]; then
  echo "bench/scale.sh: $failures failure(s)" >&2
  exit 1
fi
echo "every output as expected; peak memory within 1 MiB of the one-line input's"
