#!/usr/bin/env bash
# Starts the window on a virtual X display (Xvfb) under a window manager
# (openbox), so that the frame with its caption and icon shows, and saves a PNG
# of the window with its frame.
#   scripts/screenshot.sh [OUTPUT.png] [PROGRAM]
# OUTPUT defaults to docs/screenshot.png, PROGRAM to a Release build of the
# program in build/screenshot (built first).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
vantrel_ensure_packages "${VANTREL_BUILD_PACKAGES[@]}" "${VANTREL_SCREENSHOT_PACKAGES[@]}"

output=${1:-docs/screenshot.png}
program=${2:-build/screenshot/app/vantrel}
if [ $# -lt 2 ]; then
  cmake -S . -B build/screenshot -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DVANTREL_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build/screenshot -j"$(nproc)" --target vantrel >/dev/null
fi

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

openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

"$program" >"$work/program.log" 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vantrel$' | head -n 1)
sleep 1  # let the window paint
# The frame is the window manager's parent of the program's window.
frame=$(xwininfo -id "$window" -children | awk '/Parent window id:/ {print $4}')
xwininfo -id "$frame" | grep -q 'Absolute upper-left' || frame=$window
mkdir -p "$(dirname "$output")"
import -window "$frame" "$output"
echo "Saved $output"
