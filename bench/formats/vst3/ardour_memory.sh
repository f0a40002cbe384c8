#!/bin/sh
# Resident memory per plug-in instance in a real host: headless Ardour 7
# (ardour7-lua, dummy backend, 48 kHz, transport stopped) with 1 and with N
# MIDI tracks, each holding one Kelvorin, and the same with Ardour's bundled
# ACE Reasonable Synth, whose slope is Ardour's own cost of a track. Each
# line: what the tracks added to the session's resident memory in MB and the
# slope per instance; the last line, Kelvorin's slope less Ardour's, is what
# one instance costs.
#
#   bench/formats/vst3/ardour_memory.sh [build dir, default build/release] [N, default 15] [rounds, default 3]
#
# Rounds run the four sessions in turn; the slopes are averaged over them
# (a session's memory varies by about 1 MB per instance between runs).
set -eu

n=${2:-15}
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour_host.sh"
ardour_setup "${1:-build/release}"

# What adding the tracks added to a session's resident memory, in kB (the
# session's own memory at start varies by tens of MB from run to run).
session() { # name kind count
  ardour_run "$here/ardour_memory.lua" "$1" "$2" "$3"
  before=$(sed -n 's/^MEM session rss_kb=\([0-9]*\).*/\1/p' "$T/lua.log")
  after=$(sed -n 's/^MEM tracks rss_kb=\([0-9]*\).*/\1/p' "$T/lua.log")
  echo $((after - before))
}

sum_k=0; sum_a=0
for r in $(seq "$rounds"); do
  k1=$(session Kelvorin VST3 1); kn=$(session Kelvorin VST3 "$n")
  a1=$(session "ACE Reasonable Synth" LV2 1); an=$(session "ACE Reasonable Synth" LV2 "$n")
  sk=$(( (kn - k1) / (n - 1) )); sa=$(( (an - a1) / (n - 1) ))
  sum_k=$((sum_k + sk)); sum_a=$((sum_a + sa))
  awk -v r="$r" -v n="$n" -v k1="$k1" -v kn="$kn" -v a1="$a1" -v an="$an" -v sk="$sk" -v sa="$sa" 'BEGIN {
    printf "round %d  Kelvorin 1: %.1f MB, %d: %.1f MB, %.2f MB/instance  ACE 1: %.1f MB, %d: %.1f MB, %.2f MB/track\n",
      r, k1 / 1024, n, kn / 1024, sk / 1024, a1 / 1024, n, an / 1024, sa / 1024 }'
done
awk -v k="$sum_k" -v a="$sum_a" -v r="$rounds" 'BEGIN {
  printf "per instance: Kelvorin %.2f MB, ACE %.2f MB, Kelvorin less Ardour'"'"'s track %.2f MB\n", k / r / 1024, a / r / 1024, (k - a) / r / 1024 }'
