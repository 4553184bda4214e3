#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine-run.sh COMMAND [ARGUMENT]...: runs COMMAND, a test program of a Windows
# build under wine, for CTest (the builds' CMAKE_CROSSCOMPILING_EMULATOR), and
# exits with its status.
#
# Wine can lose a program as it starts, before any of its code runs: it ends
# at once with a failure status and has written nothing. The one cause seen,
# a heap laid at random over the shared user data, the launcher in COMMAND
# (setarch -R, wine_environment.cmake) takes away; for any other, a run that
# ends with a status other than 0 and no standard output (every test program
# writes there before anything else) is made again, at most twice, each time
# with a note on standard error, which ./test's summary reports. Any other
# run, passed or failed, is the result as it stands.
#
# Standard output goes to CTest when the run ends; standard error as it comes.
# A signal that ends this script (CTest's at a timeout) ends the run too, and
# what it wrote is still handed on.
set -u
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 125
child=""
finish() {
  cat "$out"
  rm -f "$out"
}
trap '[ -z "$child" ] || kill "$child" 2>/dev/null; [ -z "$child" ] || wait "$child"
      finish; exit 143' TERM INT HUP

for attempt in 1 2 3; do
  "$@" 0<&0 >"$out" &  # standard input kept: a job in the background would have none
  child=$!
  wait "$child"
  status=$?
  child=""
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -eq 3 ]; then break; fi
  printf 'note: wine lost the run as it started (status %d, no output); running it again: %s\n' \
    "$status" "$*" >&2
done
finish
exit "$status"
