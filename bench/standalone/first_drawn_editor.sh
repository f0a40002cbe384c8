#!/usr/bin/env bash
# Start to the first drawn editor, seen from outside: the time from starting
# `kelvorin --no-io` in a fresh home until its window shows the editor (many
# colours below the menu bar: not the blank window, nor the page's splash),
# as x_tool reads the window's pixels every 50 ms. Cold starts, one after
# the other; prints each run and the median, in ms.
#   Xvfb :90 -screen 0 3200x2400x24 -nolisten tcp &
#   DISPLAY=:90 bench/standalone/first_drawn_editor.sh build/release/standalone/kelvorin \
#     build/release/tests/standalone/window/kelvorin_x_tool [runs]
# Any program that shows the editor in a window titled "Kelvorin" can be
# measured, an older build for a comparison included.
set -euo pipefail
program=${1:?usage: first_drawn_editor.sh path/to/kelvorin path/to/kelvorin_x_tool [runs]}
xtool=${2:?usage: first_drawn_editor.sh path/to/kelvorin path/to/kelvorin_x_tool [runs]}
runs=${3:-5}
: "${DISPLAY:?an X display is needed}"
limit_ms=120000
figures=()
for ((run = 1; run <= runs; run++)); do
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  start=$(date +%s%N)
  env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" \
    NO_AT_BRIDGE=1 GDK_BACKEND=x11 "$program" --no-io >/dev/null 2>&1 &
  pid=$!
  status=0
  "$xtool" drawn Kelvorin "$limit_ms" || status=$?
  end=$(date +%s%N)
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "run $run: no editor drawn within $((limit_ms / 1000)) s"
    exit 1
  fi
  ms=$(((end - start) / 1000000))
  echo "run $run: ${ms} ms"
  figures+=("$ms")
done
printf '%s\n' "${figures[@]}" | sort -n |
  awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2;
       printf "start to first drawn editor: median %d ms over %d runs (min %d, max %d)\n", m, NR, v[1], v[NR]}'
