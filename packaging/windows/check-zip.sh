#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a Windows zip as its user gets it, unpacked into a temporary folder:
# its files are those listed below, the programs stripped of their debug
# sections, README.txt and LICENSE plain text with CR LF line ends, every
# option of vantrel-convert --help in README.txt, and each walkthrough of
# README.txt in cmd (its lines "    C:\Tools\vantrel> COMMAND" and the output
# lines below them) giving what it shows when wine's cmd runs its commands in
# the unpacked folder. Each fault is printed; the exit status is 1 if any.
#
#   packaging/windows/check-zip.sh ZIP WINE_LAUNCHER OBJDUMP
#
# WINE_LAUNCHER runs a Windows program under wine in the build's prefix
# (BUILD/wine.sh of a Windows build); OBJDUMP is the flavour's objdump.
set -euo pipefail
zip=$1 wine=$2 objdump=$3

# The zip's files: a file added to the zip is an install rule in
# packaging/windows/CMakeLists.txt (or beside its program) and a line here.
expected_files=(
  LICENSE
  README.txt
  samples/demo.hex
  vantrel-convert.exe
  vantrel.exe
)
programs=(vantrel-convert.exe vantrel.exe)
text_files=(README.txt LICENSE)

status=0
fault() {
  echo "check-zip: $zip: $*" >&2
  status=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpacked=$work/zip
mkdir "$unpacked"
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
wine=$(cd "$(dirname "$wine")" && pwd)/$(basename "$wine")
(cd "$unpacked" && cmake -E tar xf "$zip")

listing=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$listing" != "$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort)" ]; then
  fault "holds other files than ${expected_files[*]}:"$'\n'"$listing"
fi

for program in "${programs[@]}"; do
  [ -f "$unpacked/$program" ] || continue
  sections=$("$objdump" -h "$unpacked/$program" | awk '$2 ~ /^\.debug/ {print $2}')
  [ -z "$sections" ] || fault "$program is not stripped: $(tr '\n' ' ' <<<"$sections")"
  echo "check-zip: $program: $(stat -c %s "$unpacked/$program") bytes"
done

for file in "${text_files[@]}"; do
  [ -f "$unpacked/$file" ] || continue
  if LC_ALL=C grep -q $'[^\r]$' "$unpacked/$file" || LC_ALL=C grep -q '^$' "$unpacked/$file"; then
    fault "$file has a line that does not end in CR LF"
  fi
  if LC_ALL=C grep -q $'[^\t\r -~]' "$unpacked/$file"; then
    fault "$file is not plain ASCII text"
  fi
done

readme=$unpacked/README.txt
[ -f "$readme" ] || { echo "check-zip: $zip has no README.txt" >&2; exit 1; }
tr -d '\r' <"$readme" >"$work/readme"

# Every option that --help lists is in the README.
help=$(cd "$unpacked" && "$wine" vantrel-convert.exe --help)
for option in $(grep -Eo -- '--[a-z-]+' <<<"$help" | LC_ALL=C sort -u); do
  grep -qF -- "$option" "$work/readme" || fault "README.txt does not mention $option"
done

# The walkthroughs: each block of prompt lines and the output lines below
# them, its commands run by cmd in turn in the unpacked folder.
prompt='    C:\Tools\vantrel> '
blocks=0
run_block() {
  local commands=$1 shown=$2 got
  blocks=$((blocks + 1))
  printf '@echo off\r\n%s' "$commands" >"$unpacked/walkthrough.bat"
  got=$(cd "$unpacked" && "$wine" cmd /c walkthrough.bat 2>&1 | tr -d '\r') || true
  rm -f "$unpacked/walkthrough.bat"
  if [ "$got" != "$shown" ]; then
    fault "walkthrough $blocks of README.txt gives other lines:"$'\n'"$(
      diff <(printf '%s\n' "$shown") <(printf '%s\n' "$got") || true)"
  fi
}
commands='' shown='' in_block=0
while IFS= read -r line || [ -n "$line" ]; do
  if [[ $line == "$prompt"* ]]; then
    commands+="${line#"$prompt"}"$'\r\n'
    in_block=1
  elif [ "$in_block" -eq 1 ] && [[ $line == "    "* ]]; then
    shown+="${shown:+$'\n'}${line#    }"
  elif [ "$in_block" -eq 1 ]; then
    run_block "$commands" "$shown"
    commands='' shown='' in_block=0
  fi
done <"$work/readme"
if [ "$in_block" -eq 1 ]; then run_block "$commands" "$shown"; fi
[ "$blocks" -gt 0 ] || fault "README.txt has no walkthrough in cmd"
if [ "$status" -eq 0 ]; then
  echo "check-zip: $zip: its files as listed; $blocks walkthroughs in cmd as README.txt shows"
fi
exit "$status"
