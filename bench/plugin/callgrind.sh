#!/bin/sh
# Instructions per 64-frame block of the whole plug-in's ProcessBlock at
# 48 kHz with 32 voices, counted by callgrind (stable on a busy machine,
# unlike time), and each load's cost against the plain load.
#
#   bench/plugin/callgrind.sh [build dir, default build/release] [blocks]
#
# Loads: 32 voices plain; with LFO pitch and amplitude modulation; with
# sixteen note events, a controller and a pitch bend in every block; one note;
# the full Performance (eight parts on four chips, five effects); the library
# load (eight factory voices, four notes each, struck again in turn). Each line
# ends with the hash of the measured output, which a change that must keep
# every sample leaves as it is.
set -eu

build=${1:-build/release}
blocks=${2:-750}
driver="$build/bench/plugin/plugin_render_load"
[ -x "$driver" ] || { echo "no $driver: build the release tree first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {
  out="$work/callgrind.$1"
  valgrind --tool=callgrind --toggle-collect=RenderMeasured --callgrind-out-file="$out" \
    "$driver" "$1" "$blocks" >"$work/hash.$1" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
  # Two calls are counted: the settling one (200 blocks) and the measured one.
  awk -v n="$blocks" '/^events:/ { for (i = 2; i <= NF; ++i) col[$i] = i }
       /^(summary|totals):/ { printf "%.0f\n", ($(col["Ir"]) + 0) / (n + 200); exit }' "$out"
}

printf '%-40s %14s %10s  %s\n' load "instr/block" "vs plain" hash
base=""
for load in "plain 32 voices" "lfo 32 voices, LFO pitch and amplitude" "dense 32 voices, 18 events a block" "one one note at 32-voice polyphony" \
            "perf full Performance, five effects" "library 32 voices of factory voices"; do
  set -- $load
  name=$1
  shift
  ir=$(count "$name")
  if [ -z "$base" ]; then base=$ir; fi
  ratio=$(awk -v ir="$ir" -v b="$base" 'BEGIN { printf "%.2f", ir / b }')
  printf '%-40s %14s %10s  %s\n' "$*" "$ir" "$ratio" "$(cat "$work/hash.$name")"
done
