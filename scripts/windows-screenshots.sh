#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pictures of the Windows window program under wine for the README: it runs
# vantrel.exe of a Windows build on a virtual X display (Xvfb) with openbox,
# in a wine prefix of its own in the build folder, drives it with xdotool as
# a user would and saves PNGs of the frames:
#   OUTPUT_DIR/windows-window.png       the main window
#   OUTPUT_DIR/windows-open-dialog.png  the open dialog of a conversion
#   OUTPUT_DIR/windows-error-box.png    the error box, "File not found."
#
#   scripts/windows-screenshots.sh [OUTPUT_DIR]     (default docs)
# The program comes from build/win64 (built first when it is missing), or
# from the build folder that VANTREL_SCREENSHOT_BUILD names; the display is
# :73 or the number VANTREL_SCREENSHOT_DISPLAY gives.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
source scripts/windows.sh
vantrel_ensure_packages "${VANTREL_WINDOWS_BUILD_PACKAGES[@]}" \
  "${VANTREL_WINDOWS_PACKAGES[@]}" "${VANTREL_SCREENSHOT_PACKAGES[@]}"

output=${1:-docs}
build=${VANTREL_SCREENSHOT_BUILD:-build/win64}
display=${VANTREL_SCREENSHOT_DISPLAY:-73}
if [ ! -f "$build/win/vantrel.exe" ]; then
  vantrel_windows_build win64 "$build" "$(nproc)" -DBUILD_TESTING=OFF
fi
wine=/usr/lib/wine/wine64
[ "$(grep -c i686 "$build/CMakeCache.txt" || true)" -eq 0 ] || wine=/usr/lib/wine/wine

work=$(mktemp -d)
prefix=$PWD/$build/screenshot-wine
pids=()
cleanup() {
  WINEPREFIX=$prefix "${wine%/*}/wineserver" -k 2>/dev/null || true
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "windows-screenshots: $*" >&2
  exit 1
}

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
mkdir "$work/wm" "$work/files"
XDG_CONFIG_HOME=$work/wm XDG_CACHE_HOME=$work/wm openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# Through setarch -R where it can run, as every wine run of the tests
# (cmake/wine_environment.cmake).
launcher=()
if setarch -R true 2>/dev/null; then launcher=(setarch -R); fi
run_wine() {
  "${launcher[@]}" env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe= \
    LC_ALL=C.UTF-8 WINEPREFIX="$prefix" "$wine" "$@"
}
run_wine wineboot --init >/dev/null 2>&1

source scripts/x11_windows.sh  # window_named, shoot, click_convert

# Types a name into the dialog that has the focus and confirms it.
confirm() {
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
}

mkdir -p "$output"
cp samples/demo.hex "$work/files/demo.hex"
exe=$PWD/$build/win/vantrel.exe
(cd "$work/files" && run_wine "$exe" >/dev/null 2>&1) &
main=$(window_named Vantrel)
shoot "$main" "$output/windows-window.png"

click_convert "$main"
open=$(window_named Open)
shoot "$open" "$output/windows-open-dialog.png"
confirm missing.hex
window_named 'Save As' >/dev/null
xdotool key Return
box=$(window_named vantrel "$main")
shoot "$box" "$output/windows-error-box.png"
xdotool key Return
sleep 1
xdotool windowclose "$main" 2>/dev/null || xdotool key --window "$main" alt+F4
