#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the window on a virtual X display (Xvfb) under a window manager, so
# that the frames with their captions and icons show, drives it
# with xdotool as a user would, and saves a PNG of the window and of each box,
# frame included:
#   OUTPUT_DIR/screenshot.png         the main window
#   OUTPUT_DIR/box-warning.png        "Must select input file"
#   OUTPUT_DIR/box-information.png    "Conversion Complete"
#   OUTPUT_DIR/box-error.png          the error box, "File not found."
#   OUTPUT_DIR/box-fatal-error.png    the box of a failed start (the entry
#                                     probe of tests/app, whose main form fails)
#
#   scripts/screenshot.sh [OUTPUT_DIR]     (default docs)
# The programs come from a Release build in build/screenshot (built first), or
# from the build folder that VANTREL_SCREENSHOT_BUILD names.
#
# The window manager is jwm, or the one VANTREL_SCREENSHOT_WM names (jwm or
# openbox). The boxes ask for a caption bar with a close box only; jwm draws
# just that, while openbox draws a minimise and a maximise box on every dialog
# whatever the dialog asks for (a box that openbox minimises shows itself
# again at once, and its maximise box does nothing).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
vantrel_ensure_packages "${VANTREL_BUILD_PACKAGES[@]}" "${VANTREL_SCREENSHOT_PACKAGES[@]}"

output=${1:-docs}
build=${VANTREL_SCREENSHOT_BUILD:-build/screenshot}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target vantrel entry_probe >/dev/null
program=$build/ui/vantrel
probe=$build/tests/app/entry_probe

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done

case ${VANTREL_SCREENSHOT_WM:-jwm} in
  jwm)
    # jwm's own settings, without its tray, so that no task bar covers the
    # screen and the windows stand where the program puts them.
    printf '%s\n' '<?xml version="1.0"?>' '<JWM></JWM>' >"$work/jwmrc"
    jwm -f "$work/jwmrc" >"$work/wm.log" 2>&1 &
    ;;
  openbox) openbox --config-file /dev/null >"$work/wm.log" 2>&1 & ;;
  *)
    echo "screenshot: VANTREL_SCREENSHOT_WM must be jwm or openbox" >&2
    exit 1
    ;;
esac
pids+=($!)
sleep 1

fail() {
  echo "screenshot: $*" >&2
  exit 1
}

source scripts/x11_windows.sh  # window_named, shoot, click_convert

mkdir -p "$output"
cp samples/demo.hex "$work/demo.hex"
"$program" "$work/demo.hex" >"$work/program.log" 2>&1 &
pids+=($!)
main=$(window_named Vantrel)
shoot "$main" "$output/screenshot.png"

# A conversion of the file the program was started with.
click_convert "$main"
window_named Open >/dev/null
xdotool key Return
window_named 'Save As' >/dev/null
xdotool key Return
box=$(window_named Information)
shoot "$box" "$output/box-information.png"
xdotool key Return

# A conversion of a file that does not exist.
click_convert "$main"
window_named Open >/dev/null
xdotool key ctrl+a
xdotool type --delay 20 "$work/missing.hex"
xdotool key Return
window_named 'Save As' >/dev/null
xdotool key Return
box=$(window_named vantrel "$main")
shoot "$box" "$output/box-error.png"
xdotool key Return

# The open dialog cancelled.
click_convert "$main"
window_named Open >/dev/null
xdotool key Escape
box=$(window_named Warning)
shoot "$box" "$output/box-warning.png"
xdotool key Return

"$probe" fatal-box >"$work/probe.log" 2>&1 &
pids+=($!)
box=$(window_named 'Application Error')
shoot "$box" "$output/box-fatal-error.png"
