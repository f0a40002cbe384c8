#!/usr/bin/env bash
# The program's start-up figure, end to end: one cold start of
# `kelvorin --screenshot` (process start, settings written, window shown,
# page loaded and painted, PNG written, orderly end) in a fresh home on the
# X display named by DISPLAY (an Xvfb of 3200 x 2400 x 24, for instance).
# Time the whole process from outside, for example:
#   Xvfb :90 -screen 0 3200x2400x24 -nolisten tcp &
#   DISPLAY=:90 /usr/bin/time -v bench/standalone/screenshot_start.sh build/release/standalone/kelvorin
# Exits non-zero when no picture was written.
set -euo pipefail
program=${1:?usage: screenshot_start.sh path/to/kelvorin}
home=$(mktemp -d)
# The web processes may still be writing their cache as the program ends.
trap 'rm -rf "$home" 2>/dev/null || true' EXIT
mkdir -m 700 "$home/run"
status=0
env -i PATH="$PATH" DISPLAY="${DISPLAY:?}" HOME="$home" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" \
  NO_AT_BRIDGE=1 GDK_BACKEND=x11 "$program" --screenshot "$home/shot.png" || status=$?
if [ "$status" -ne 0 ] || [ ! -s "$home/shot.png" ]; then
  echo "no picture (exit $status)"; cat "$home/kelvorin.log" 2>/dev/null
  exit 1
fi
