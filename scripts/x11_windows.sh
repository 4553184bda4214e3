# SPDX-License-Identifier: MIT
# Finding, saving and clicking the program's windows on an X display, for the
# screenshot scripts (scripts/screenshot.sh, scripts/windows-screenshots.sh),
# which source it with DISPLAY set and a function fail() of their own.

# The id of a visible window captioned $1 (xdotool matches regardless of
# case) other than window $2, once it has painted. A window of a point's size
# is left out: the Win32 program's application window, captioned with the
# title too (0 x 0, 1 x 1 in X).
window_named() {
  local id="" candidate _
  for _ in $(seq 100); do
    for candidate in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null |
                       grep -vx "${2:-none}"); do
      if xwininfo -id "$candidate" | awk '/Width:/ {exit !($2 > 8)}'; then id=$candidate; fi
    done
    [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || fail "no window captioned '$1' appeared"
  sleep 1
  echo "$id"
}

# Saves window $1 with the frame that the window manager put around it.
shoot() {
  local frame
  frame=$(xwininfo -id "$1" -children | awk '/Parent window id:/ {print $4}')
  xwininfo -id "$frame" | grep -q 'Absolute upper-left' || frame=$1
  import -window "$frame" "$2"
  echo "Saved $2"
}

# Clicks the Convert button of main window $1, where the design puts it.
click_convert() {
  local x y
  read -r x y < <(xwininfo -id "$1" |
                  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                       END {print x, y}')
  xdotool mousemove $((x + 332)) $((y + 91)) click 1
}
