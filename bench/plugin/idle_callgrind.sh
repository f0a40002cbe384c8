#!/bin/sh
# Instructions per 512-frame block of an idle instance's ProcessBlock at
# 48 kHz, counted by callgrind: every slot off, and five effects chosen
# whose tails have ended. Run it on two builds to compare.
#
#   bench/plugin/idle_callgrind.sh [build dir, default build/release] [blocks]
set -eu

build=${1:-build/release}
blocks=${2:-400}
driver="$build/bench/plugin/idle_render_load"
[ -x "$driver" ] || { echo "no $driver: build the release tree first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-24s %14s  %s\n' load "instr/block" hash
for load in off fx; do
  out="$work/callgrind.$load"
  valgrind --tool=callgrind --toggle-collect=RenderIdleMeasured --callgrind-out-file="$out" \
    "$driver" "$load" "$blocks" >"$work/hash" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
  ir=$(awk -v n="$blocks" '/^events:/ { for (i = 2; i <= NF; ++i) col[$i] = i }
       /^(summary|totals):/ { printf "%.0f\n", ($(col["Ir"]) + 0) / n; exit }' "$out")
  printf '%-24s %14s  %s\n' "$load" "$ir" "$(cat "$work/hash")"
done
