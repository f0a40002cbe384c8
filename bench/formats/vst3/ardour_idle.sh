#!/bin/sh
# What idle instances cost in a real host: headless Ardour 7 (ardour7-lua,
# dummy backend, 48 kHz, 512-frame cycles, transport stopped, no note) with N
# MIDI tracks, each holding one Kelvorin with its slots off, one Kelvorin with
# effects chosen in its slots, one ACE Reasonable Synth (Ardour's bundled
# synth, for reference), or nothing (Ardour's own cost of the tracks).
#
#   bench/formats/vst3/ardour_idle.sh [build dir, default build/release] [N, default 16]
#       [cycles, default 2000] [rounds, default 3] [effect types, default 2,4,11,8,10]
#
# Per instance: Ardour's DSP statistics of each plug-in insert over the
# window, in µs per cycle: the lowest cycle of any instance, the mean of the
# instances' averages and the range of those averages. Ardour times an insert
# by the clock, so a thread that loses its core mid-cycle adds to the average
# on a busy machine; the lowest cycle and the CPU figures do not. Per session: the
# process's CPU time over the window as a share of one core, the same for
# Ardour's audio threads alone (engine and process graph), and the process's
# CPU µs per cycle less the empty tracks' divided by N; the CPU by thread:
# Ardour's engine thread (audioengine), its graph's workers (RT-*), the Lua
# script's thread (main), and threads a plug-in starts without naming them
# (they carry the process's name, luasession). The four sessions run
# in turn in each round; Ardour runs on cores 2-7. Each session line is
# printed as it ends, then the means over the rounds.
# The default effects: studio chorus, delay, pitch chorus, compressor, reverb.
set -eu

n=${2:-16}
cycles=${3:-2000}
rounds=${4:-3}
fx=${5:-2,4,11,8,10}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour_host.sh"
ardour_setup "${1:-build/release}"
ardour_pin="taskset -c 2-7"

# One session: its INST, CPU and THREADS lines, tagged with the session's label, go to $T/all.
session() { # label name kind [effects]
  label=$1; shift
  ardour_run "$here/ardour_idle.lua" "$1" "$2" "$n" "$cycles" "${3:-}"
  grep -E '^(INST|CPU|THREADS) ' "$T/lua.log" | sed "s/^/$label /" >> "$T/all"
  grep '^CPU ' "$T/lua.log" | sed "s/^CPU /$label  /"
  grep '^THREADS ' "$T/lua.log" | sort -t= -k4 -n -r | head -4 | sed "s/^THREADS /    /"
}

: > "$T/all"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$rounds"); do
  echo "round $r (load $(cut -d' ' -f1 /proc/loadavg))"
  session tracks - LV2
  session ace "ACE Reasonable Synth" LV2
  session kelvorin Kelvorin VST3
  session kelvorin_fx Kelvorin VST3 "$fx"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk -v n="$n" -v fx="$fx" '
  function val(key,   i) { for (i = 3; i <= NF; i++) if (index($i, key "=") == 1) return substr($i, length(key) + 2) + 0 }
  $2 == "INST" {
    k = $1; mn = val("min_us"); a = val("avg_us")
    if (!(k in lo) || mn < lo[k]) lo[k] = mn
    sum[k] += a; cnt[k]++
    if (!(k in alo) || a < alo[k]) alo[k] = a
    if (!(k in ahi) || a > ahi[k]) ahi[k] = a
  }
  $2 == "CPU" {
    k = $1; w = val("wall_us")
    cpu[k] += val("cpu_us") / w; aud[k] += val("audio_us") / w
    per[k] += val("cpu_us") / val("cycles"); runs[k]++; xr[k] += val("xruns"); wall[k] += w
  }
  $2 == "THREADS" { tcpu[$1 " " $3] += val("cpu_us"); tn[$1 " " $3] = val("threads") }
  END {
    names["tracks"] = "empty tracks"; names["ace"] = "ACE Reasonable Synth"
    names["kelvorin"] = "Kelvorin, slots off"; names["kelvorin_fx"] = "Kelvorin, effects " fx
    printf "%-30s %27s %28s %22s\n", n " instances, idle", "plug-in µs/cycle min  avg", "(range)  process % of core", "audio threads %  xruns"
    split("tracks ace kelvorin kelvorin_fx", order, " ")
    for (i = 1; i <= 4; i++) {
      k = order[i]
      if (cnt[k]) pl = sprintf("%5d %8.1f  (%5.1f-%5.1f)", lo[k], sum[k] / cnt[k], alo[k], ahi[k])
      else pl = sprintf("%5s %8s  %13s", "-", "-", "")
      printf "%-30s %35s %10.1f %17.1f %8d\n", names[k], pl, 100 * cpu[k] / runs[k], 100 * aud[k] / runs[k], xr[k]
    }
    base = per["tracks"] / runs["tracks"]
    printf "CPU by thread name, %% of a core (name: threads, share):\n"
    for (i = 1; i <= 4; i++) {
      k = order[i]; printf "  %-12s", k
      for (t in tcpu) { split(t, kt, " "); if (kt[1] == k && tcpu[t] / wall[k] >= 0.002) printf "  %s: %d, %.1f", kt[2], tn[t], 100 * tcpu[t] / wall[k] }
      printf "\n"
    }
    printf "process CPU per instance per cycle, less the empty tracks:"
    for (i = 2; i <= 4; i++) { k = order[i]; printf "  %s %.1f µs", k, (per[k] / runs[k] - base) / n }
    printf "\n"
  }' "$T/all"
