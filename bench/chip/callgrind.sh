#!/bin/sh
# Instructions and branch mispredictions per operator-sample of the chip's
# render loop, counted by callgrind (stable on a busy machine, unlike time).
#
#   bench/chip/callgrind.sh [build dir, default build/release] [samples]
#
# Loads: 8 busy channels with feedback 3; the same with LFO pitch and amplitude
# modulation; 1 busy channel of 8 (the other seven quiet); an idle chip; 8
# busy channels without feedback, and the same with feedback 3 and 7 in turn
# (the pair whose times show what a feedback chain costs). An operator-sample
# is one sample of one of the chip's 32 operators, busy or not, so the figures
# of the loads compare directly.
set -eu

build=${1:-build/release}
samples=${2:-48000}
driver="$build/bench/chip/chip_render_load"
[ -x "$driver" ] || { echo "no $driver: build the release tree first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "Ir Bcm Bim" of the measured function and what it calls.
count() {
  out="$work/callgrind.$1.$2.$3"
  valgrind --tool=callgrind --branch-sim=yes --toggle-collect=RenderMeasured \
    --callgrind-out-file="$out" "$driver" "$1" "$2" "$samples" "$3" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
  # The events line names the columns of the totals line; trailing zero
  # columns are left out.
  awk '/^events:/ { for (i = 2; i <= NF; ++i) col[$i] = i }
       /^(summary|totals):/ { print $(col["Ir"]) + 0, $(col["Bcm"]) + 0, $(col["Bim"]) + 0; exit }' "$out"
}

printf '%-32s %12s %14s %12s\n' load "instr/op-smp" "mispred/op-smp" "vs 8 busy"
base=""
for load in "8 0 3 8 busy channels, feedback" "8 1 3 8 busy, LFO PM and AM" "1 0 3 1 busy channel of 8" \
            "0 0 3 idle chip" "8 0 0 8 busy, no feedback" "8 0 37 8 busy, feedback 3 and 7"; do
  set -- $load
  channels=$1 modulated=$2 feedback=$3
  shift 3
  set -- $(count "$channels" "$modulated" "$feedback") "$*"
  ir=$1 bcm=$2 bim=$3 name=$4
  per_op=$(awk -v ir="$ir" -v n="$samples" 'BEGIN { printf "%.1f", ir / (n * 32) }')
  mispred=$(awk -v b="$bcm" -v i="$bim" -v n="$samples" 'BEGIN { printf "%.4f", (b + i) / (n * 32) }')
  if [ -z "$base" ]; then base=$ir; fi
  ratio=$(awk -v ir="$ir" -v b="$base" 'BEGIN { printf "%.2f", ir / b }')
  printf '%-32s %12s %14s %12s\n' "$name" "$per_op" "$mispred" "$ratio"
done
