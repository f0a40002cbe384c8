#!/usr/bin/env bash
# Start to the first drawn editor, seen from outside: the time from starting
# `kelvorin --no-io` until its window shows the editor (many colours below
# the menu bar: not the blank window, nor the page's splash), as x_tool reads
# the window's pixels every 50 ms. Prints each run and the median, in ms.
#   Xvfb :90 -screen 0 3200x2400x24 -nolisten tcp &
#   DISPLAY=:90 bench/standalone/first_drawn_editor.sh [--later] [--vs OTHER_KELVORIN] \
#     build/release/standalone/kelvorin build/release/tests/standalone/window/kelvorin_x_tool [runs]
# Every run starts in a fresh home: a first start (which copies the factory
# library). With --later, the home is first given one start that is left to
# draw its editor and end, and the second start is timed.
# With --vs, the two programs take turns, A B A B, each in its own home, and
# the ratio A/B is printed for each pair and as the median of the pairs: on
# a loaded machine that holds where absolute times drift. Any program that
# shows the editor in a window titled "Kelvorin" can be measured, an older
# build for a comparison included.
set -euo pipefail
usage="usage: first_drawn_editor.sh [--later] [--vs OTHER_KELVORIN] path/to/kelvorin path/to/kelvorin_x_tool [runs]"
later=0
other=
while [ $# -gt 0 ]; do
  case "$1" in
    --later) later=1; shift ;;
    --vs) other=${2:?$usage}; shift 2 ;;
    *) break ;;
  esac
done
program=${1:?$usage}
xtool=${2:?$usage}
runs=${3:-5}
: "${DISPLAY:?an X display is needed}"
limit_ms=120000
. "$(dirname "${BASH_SOURCE[0]}")/wait_drawn.sh"

# Starts $1 in the home $2 and waits until its editor is drawn; prints the
# milliseconds. The program then ends on SIGTERM, as a session's end asks,
# and is waited for: a first start's library copy is complete after it.
time_start() {
  local program=$1 home=$2 start end pid status=0
  start=$(date +%s%N)
  env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" \
    NO_AT_BRIDGE=1 GDK_BACKEND=x11 "$program" --no-io >/dev/null 2>&1 &
  pid=$!
  wait_drawn "$xtool" "$limit_ms" || status=$?
  end=$(date +%s%N)
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "no editor drawn within $((limit_ms / 1000)) s by $program" >&2
    return 1
  fi
  echo $(((end - start) / 1000000))
}

# One timed start of $1 in a new home, after a first start there with --later.
run_once() {
  local home ms
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  if [ "$later" -eq 1 ]; then time_start "$1" "$home" >/dev/null || { rm -rf "$home"; return 1; }; fi
  ms=$(time_start "$1" "$home") || { rm -rf "$home"; return 1; }
  rm -rf "$home" 2>/dev/null || true
  echo "$ms"
}

median() {
  sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; print m, v[1], v[NR]}'
}

kind=$([ "$later" -eq 1 ] && echo "later start" || echo "first start")
a=() b=() ratios=()
for ((run = 1; run <= runs; run++)); do
  ms=$(run_once "$program") || exit 1
  a+=("$ms")
  if [ -z "$other" ]; then
    echo "run $run: ${ms} ms"
    continue
  fi
  other_ms=$(run_once "$other") || exit 1
  b+=("$other_ms")
  ratio=$(awk -v x="$ms" -v y="$other_ms" 'BEGIN {printf "%.2f", x / y}')
  ratios+=("$ratio")
  echo "pair $run: A ${ms} ms, B ${other_ms} ms, A/B ${ratio}"
done
read -r m lo hi < <(printf '%s\n' "${a[@]}" | median)
echo "A ($kind) to first drawn editor: median $m ms over $runs runs (min $lo, max $hi)"
if [ -n "$other" ]; then
  read -r m lo hi < <(printf '%s\n' "${b[@]}" | median)
  echo "B ($kind) to first drawn editor: median $m ms over $runs runs (min $lo, max $hi)"
  read -r m lo hi < <(printf '%s\n' "${ratios[@]}" | median)
  echo "A/B: median ${m}x over $runs pairs (min $lo, max $hi)"
fi
