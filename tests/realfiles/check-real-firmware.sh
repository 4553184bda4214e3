#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Converts the Intel HEX firmware that Debian packages ship with
# --addresses=org, assembles it with pasmo and with GNU as, and compares each
# binary with the memory image that python3-intelhex reads from the same file.
#
#   tests/realfiles/check-real-firmware.sh [-c CONVERTER] [-d FOLDER] [PACKAGE]...
#
# PACKAGE: Debian packages to take the *.hex, *.ihx and *.ihex files of (the
# default list below, about 55 MB of packages). They are fetched with
# `apt-get download` and unpacked with `dpkg -x` into FOLDER (default: a new
# temporary folder, removed at the end; a FOLDER given is kept and its
# packages are used again), never installed. CONVERTER: the vantrel-convert to
# check (default: the first of build/cli, build/test/cli and build/release/cli
# that exists).
#
# Needs pasmo, binutils (as, objcopy), the presets' assemblers and
# python3-intelhex (scripts/packages.sh installs them) and apt lists to
# download from (`apt-get update`), unless FOLDER already holds the unpacked
# packages (root/PACKAGE). Not part of ./test: it downloads packages. Run it
# by hand after a change to the conversion's address modes or presets.
#
# Then every --assembler preset on every file (-p to leave this out): each
# file is converted with the preset, assembled with the command that the
# preset is made for (each of GNU as's three targets, sdas8051 and sdasz80),
# and the product compared with the image (tests/convert/compare_image.py);
# a file above the preset's limit, or whose gaps need more fill than
# --max-fill allows, must be refused with a message that names the limit and
# no output left. A second table gives, for each toolchain, the files passed,
# refused (above its limit or its fill), rejected (an error in the input,
# which every preset refuses) and failed.
#
# For each file that python3-intelhex loads, it writes a row of a Markdown
# table on standard output: the package, the file, its size, its records,
# its address records (02 and 04), the span of its addresses, and a result for
# each assembler:
#   pasmo: DB and ORG lines, both byte formats (0xFF and 0FFh); its binary
#     runs from the lowest address to the highest. pasmo keeps 16 bits of an
#     address, so a file with data in more than one 64 KiB window is n/a.
#   GNU as: -d .byte --org-directive=.org, byte format 0xFF; the section's
#     binary (objcopy -O binary -j .text) runs from address 0, since .org
#     counts from the start of the section. A file whose ORG lines go back
#     is n/a (.org cannot move backwards); so is one whose highest address
#     is above --max-span (default 1 GiB), for the size of the binary.
# The gaps and the bytes before the lowest address must be zeros, the fill
# of both assemblers. Files that python3-intelhex does not load are listed
# after the table. Exit status 0 when no round trip failed, 1 otherwise.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

default_packages=(
  altos                          # ARM (STM32, LPC) flight computers: 04 records
  arduino-core-avr               # AVR boot loaders: 02 records on the larger chips
  arduino-mighty-1284p           # ATmega1284P boot loaders, above 64 KiB
  firm-phoenix-ware              # AVR
  firmware-microbit-micropython  # nRF51: 04 records, data across 64 KiB windows
  firmware-tomu                  # EFM32 boot loader
  fxload                         # Cypress EZ-USB loader
  hdmi2usb-fx2-firmware          # Cypress FX2 (8051), many gaps
  indi-dsi                       # camera firmware (FX2)
  ixo-usb-jtag                   # FX2 JTAG adapters: gaps, addresses that go back
  mcu8051ide                     # 8051 examples
  mspdebug                       # TI USB bridge firmware
  openocd                        # OpenULINK (C8051)
  s51dude                        # 8051 examples
  snek                           # AVR interpreters
  unihedron-device-manager       # PIC18: 04 records, configuration and EEPROM far up
)

converter=""
folder=""
presets=1
max_span=$((1 << 30))
usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
  exit "${1:-0}"
}
while [ $# -gt 0 ]; do
  case $1 in
    -c) converter=$2; shift 2 ;;
    -d) folder=$2; shift 2 ;;
    -p) presets=0; shift ;;
    --max-span=*) max_span=${1#--max-span=}; shift ;;
    -h | --help) usage 0 ;;
    -*) echo "check-real-firmware: unknown option $1" >&2; usage 2 >&2 ;;
    *) break ;;
  esac
done
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=("${default_packages[@]}")

fail() {
  echo "check-real-firmware: $*" >&2
  exit 2
}

if [ -z "$converter" ]; then
  for candidate in build/cli build/test/cli build/release/cli; do
    if [ -x "$root/$candidate/vantrel-convert" ]; then
      converter=$root/$candidate/vantrel-convert
      break
    fi
  done
fi
if [ -z "$converter" ] || [ ! -x "$converter" ]; then
  fail "no vantrel-convert: build it, or give -c"
fi
for tool in pasmo as objcopy apt-get dpkg; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.sh lists its package)"
done
# Debian's python3-intelhex is for Debian's python3, which another python3
# earlier in PATH may hide.
python=""
for candidate in ${PYTHON:-} /usr/bin/python3 python3; do
  if "$candidate" -c 'import intelhex' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || fail "no python3 imports intelhex (apt-get install python3-intelhex)"

if [ -z "$folder" ]; then
  folder=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-firmware-XXXXXX")
  trap 'rm -rf "$folder"' EXIT
fi
mkdir -p "$folder/debs" "$folder/root" "$folder/work"
folder=$(cd "$folder" && pwd)

# Fetch and unpack each package once.
for package in "${packages[@]}"; do
  if [ ! -d "$folder/root/$package" ]; then
    if ! ls "$folder/debs/${package}"_*.deb >/dev/null 2>&1; then
      (cd "$folder/debs" && apt-get download -q "$package" >/dev/null 2>"$folder/work/apt.log") ||
        fail "apt-get download $package failed: $(tail -n 1 "$folder/work/apt.log")" \
          "(apt-get update first?)"
    fi
    mkdir -p "$folder/root/$package"
    debs=("$folder/debs/${package}"_*.deb)
    dpkg -x "${debs[0]}" "$folder/root/$package"
  fi
done

work=$folder/work
# The addresses of a converted file's ORG lines (0x format) go back somewhere.
org_goes_back() {
  local value last=-1
  while read -r _ value; do
    value=$((${value%$'\r'}))
    [ "$value" -lt "$last" ] && return 0
    last=$value
  done < <(grep "^ $2 " "$1")
  return 1
}

# The first error of the converter's log, with the file's line and column.
first_error() {
  local line
  line=$(grep -m 1 ': error: ' "$work/convert.log" || tail -n 1 "$work/convert.log")
  echo "line ${line#"$1:"}"
}

# The result of one assembler for one file: "ok", "n/a: ..." or "FAIL: ...".
check_pasmo() {
  local hex=$1 windows=$2 format
  [ "$windows" -eq 1 ] || { echo "n/a: data in $windows windows of 64 KiB"; return; }
  for format in 0xFF 0FFh; do
    if ! "$converter" -a org -f "$format" -o "$work/fw.asm" "$hex" 2>"$work/convert.log"; then
      echo "FAIL: vantrel-convert -f $format: $(first_error "$hex")"
      return
    fi
    # The input is converted; what it warned of stays in the log only.
    if ! pasmo --bin "$work/fw.asm" "$work/fw.bin" >"$work/pasmo.log" 2>&1; then
      echo "FAIL: pasmo ($format): $(head -n 1 "$work/pasmo.log")"
      return
    fi
    if [ -s "$work/pasmo.log" ]; then
      echo "FAIL: pasmo ($format) warns: $(head -n 1 "$work/pasmo.log")"
      return
    fi
    local compared
    if ! compared=$("$python" "$here/firmware_image.py" compare "$hex" "$work/fw.bin" lowest); then
      echo "FAIL: $format: $compared"
      return
    fi
  done
  echo "ok"
}

check_gnu_as() {
  local hex=$1 high=$2
  [ "$high" -lt "$max_span" ] || { echo "n/a: image up to 0x$(printf %X "$high")"; return; }
  if ! "$converter" -a org -d .byte --org-directive=.org -o "$work/fw.s" "$hex" \
    2>"$work/convert.log"; then
    echo "FAIL: vantrel-convert: $(first_error "$hex")"
    return
  fi
  if org_goes_back "$work/fw.s" .org; then
    echo "n/a: ORG lines go back"
    return
  fi
  if ! as -o "$work/fw.o" "$work/fw.s" >"$work/as.log" 2>&1 ||
    ! objcopy -O binary -j .text "$work/fw.o" "$work/fw.bin" >>"$work/as.log" 2>&1; then
    echo "FAIL: GNU as: $(grep -m 1 -i error "$work/as.log" || head -n 1 "$work/as.log")"
    rm -f "$work/fw.o"
    return
  fi
  rm -f "$work/fw.o"
  local compared
  if ! compared=$("$python" "$here/firmware_image.py" compare "$hex" "$work/fw.bin" zero); then
    echo "FAIL: $compared"
  else
    echo "ok"
  fi
  rm -f "$work/fw.bin"
}

# The toolchains of the presets: name, preset, product (binary or hex), pad
# to words (words or -), the source's and the product's file names, then the
# commands, separated by ';', with OUT, PRODUCT and OBJ for the files.
chains=(
  "nasm|nasm|binary|-|fw.asm|fw.bin|nasm -f bin -o PRODUCT OUT"
  "gas-x86|gas|binary|-|fw.s|fw.bin|as -o OBJ OUT;objcopy -O binary OBJ PRODUCT"
  "gas-arm|gas|binary|-|fw.s|fw.bin|arm-none-eabi-as -o OBJ OUT;\
arm-none-eabi-objcopy -O binary OBJ PRODUCT"
  "gas-avr|gas|binary|-|fw.s|fw.bin|avr-as -o OBJ OUT;avr-objcopy -O binary OBJ PRODUCT"
  "pasmo|pasmo|binary|-|fw.asm|fw.bin|pasmo --bin OUT PRODUCT"
  "z80asm|z80asm|binary|-|fw.asm|fw.bin|z80asm -o PRODUCT OUT"
  "sdas8051|sdas|hex|-|fw.asm|fw.ihx|sdas8051 -o OBJ OUT;sdld -i PRODUCT OBJ"
  "sdasz80|sdas|hex|-|fw.asm|fw.ihx|sdasz80 -o OBJ OUT;sdldz80 -i PRODUCT OBJ"
  "as31|as31|hex|-|fw.asm|fw.hex|as31 -Fhex OUT"
  "avra|avra|hex|words|fw.asm|fw.hex|avra OUT"
  "gpasm|gpasm|hex|words|fw.asm|fw.hex|gpasm -p p18f4550 -o PRODUCT OUT"
  "ca65|ca65|binary|-|fw.s|fw.bin|ca65 -o OBJ OUT;ld65 -t none -o PRODUCT OBJ"
  "64tass|64tass|binary|-|fw.asm|fw.bin|64tass --nostart -o PRODUCT OUT"
  "acme|acme|binary|-|fw.asm|fw.bin|acme -f plain -o PRODUCT OUT"
  "dasm|dasm|binary|-|fw.asm|fw.bin|dasm OUT -f3 -oPRODUCT"
  "xa|xa|binary|-|fw.asm|fw.bin|xa -o PRODUCT OUT"
)
if [ "$presets" -eq 1 ]; then
  for tool in nasm arm-none-eabi-as avr-as z80asm sdas8051 sdld sdasz80 sdldz80 as31 avra \
    gpasm ca65 ld65 64tass acme dasm xa; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.sh lists its package)"
  done
fi

# The result of one preset's toolchain for one file: "ok", "refused",
# "rejected: ..." or "FAIL: ...". Runs in the preset's own folder.
check_preset() {
  local hex=$1 chain=$2 name preset product words source target commands command
  IFS='|' read -r name preset product words source target commands <<<"$chain"
  local dir=$work/preset
  rm -rf "$dir" && mkdir -p "$dir"
  if ! "$converter" --assembler="$preset" -o "$dir/$source" "$hex" 2>"$work/convert.log"; then
    if [ -e "$dir/$source" ]; then
      echo "FAIL: an output was left"
    elif grep -q -e "limit of" -e "that --max-fill allows" "$work/convert.log"; then
      echo "refused"  # above the preset's address limit, or gaps beyond the fill allowed
    elif grep -q ': error: ' "$work/convert.log"; then
      echo "rejected: $(first_error "$hex")"
    else
      echo "FAIL: $(tail -n 1 "$work/convert.log")"
    fi
    return
  fi
  IFS=';' read -r -a commands <<<"$commands"
  for command in "${commands[@]}"; do
    command=${command//OUT/$source}
    command=${command//PRODUCT/$target}
    command=${command//OBJ/fw.o}
    # shellcheck disable=SC2086  # each command is words
    if ! (cd "$dir" && $command) >"$work/assembler.log" 2>&1; then
      echo "FAIL: ${command%% *}: $(grep -m 1 -i error "$work/assembler.log" ||
        head -n 1 "$work/assembler.log")"
      return
    fi
  done
  local compared
  if ! compared=$("$python" "$root/tests/convert/compare_image.py" "$hex" "$dir/$target" \
    "$product" 0xFF "$words" 2>&1); then
    echo "FAIL: ${compared##*$'\n'}"
    return
  fi
  echo "ok"
}
declare -A preset_counts=()
preset_failures=()

loaded=0 passed=0 failed=0 neither=0 unloaded=()
echo "| package | file | size | records | 02/04 records | addresses | pasmo | GNU as |"
echo "|---|---|---:|---:|---:|---|---|---|"
for package in "${packages[@]}"; do
  while IFS= read -r -d '' hex; do
    name=${hex#"$folder/root/$package"}
    IFS=$'\t' read -r ok size records addressing _ low high _ windows < <(
      "$python" "$here/firmware_image.py" info "$hex")
    if [ "$ok" != 1 ]; then
      unloaded+=("$package $name: $size")
      continue
    fi
    loaded=$((loaded + 1))
    pasmo_result=$(check_pasmo "$hex" "$windows")
    as_result=$(check_gnu_as "$hex" "$high")
    if [[ $pasmo_result == FAIL* || $as_result == FAIL* ]]; then
      failed=$((failed + 1))
    elif [[ $pasmo_result == ok || $as_result == ok ]]; then
      passed=$((passed + 1))
    else
      neither=$((neither + 1))
    fi
    printf '| %s | %s | %s | %s | %s | 0x%X-0x%X | %s | %s |\n' "$package" "$name" "$size" \
      "$records" "$addressing" "$low" "$high" "$pasmo_result" "$as_result"
    if [ "$presets" -eq 1 ]; then
      for chain in "${chains[@]}"; do
        result=$(check_preset "$hex" "$chain")
        case $result in
          ok) kind=passed ;;
          refused) kind=refused ;;
          rejected*) kind=rejected ;;
          *) kind=failed; preset_failures+=("${chain%%|*} $package $name: $result") ;;
        esac
        preset_counts[${chain%%|*},$kind]=$((${preset_counts[${chain%%|*},$kind]:-0} + 1))
      done
    fi
  done < <(find "$folder/root/$package" -type f \
    \( -iname '*.hex' -o -iname '*.ihx' -o -iname '*.ihex' \) -print0 | sort -z)
done

echo
if [ ${#unloaded[@]} -gt 0 ]; then
  echo "Not loaded by python3-intelhex, so not compared:"
  printf '  %s\n' "${unloaded[@]}"
  echo
fi
echo "$loaded files loaded: $passed with every applicable round trip ok, $failed failed," \
  "$neither with no assembler that takes them"
preset_failed=0
if [ "$presets" -eq 1 ]; then
  echo
  echo "| preset | passed | refused | rejected | failed |"
  echo "|---|---:|---:|---:|---:|"
  for chain in "${chains[@]}"; do
    name=${chain%%|*}
    printf '| %s | %d | %d | %d | %d |\n' "$name" "${preset_counts[$name,passed]:-0}" \
      "${preset_counts[$name,refused]:-0}" "${preset_counts[$name,rejected]:-0}" \
      "${preset_counts[$name,failed]:-0}"
    preset_failed=$((preset_failed + ${preset_counts[$name,failed]:-0}))
  done
  if [ ${#preset_failures[@]} -gt 0 ]; then
    echo
    printf '%s\n' "${preset_failures[@]}"
  fi
fi
[ "$failed" -eq 0 ] && [ "$preset_failed" -eq 0 ]
