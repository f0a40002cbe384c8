#!/usr/bin/env bash
# Where a later start's time goes, phase by phase: each run gives a fresh
# home one start that draws its editor and ends, then times a second start
# of `kelvorin --no-io` from the program's own log and from the window's
# pixels (as first_drawn_editor.sh reads them). Prints each run and the
# median of each phase, in ms:
#   ui      process start to the main window shown (linking, GTK, the
#           plug-in, the window, the web view and its page handed to WebKit)
#   load    to WebKit's end of the page load (the web process's start, the
#           document parsed)
#   script  to the page's answer to the host's first script (the page's
#           module parsed and run)
#   state   to the page's report that the editor is drawn with the host's
#           state (the first render and its frames)
#   pixels  to the editor seen in the window's pixels (below 0 when they
#           came before the report: compare state + pixels then)
#   Xvfb :90 -screen 0 3200x2400x24 -nolisten tcp &
#   DISPLAY=:90 bench/standalone/start_phases.sh [--vs OTHER_KELVORIN] build/release/standalone/kelvorin \
#     build/release/tests/standalone/window/kelvorin_x_tool [runs]
# With --vs, the two programs take turns, A B A B, and the median of the
# pairs' differences A - B is printed for each phase and the total: a change
# too small for the totals' spread on a loaded machine shows in the phase it
# acts on. Any build that writes these log lines can be compared.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/vs_args.sh"
. "$(dirname "${BASH_SOURCE[0]}")/wait_drawn.sh"
vs_args "usage: start_phases.sh [--vs OTHER_KELVORIN] path/to/kelvorin path/to/kelvorin_x_tool [runs]" "$@"
limit_ms=120000

# Milliseconds since midnight, local time, of "HH:MM:SS.mmm".
ms_of_day() { awk -F'[:.]' '{print (($1 * 60 + $2) * 60 + $3) * 1000 + $4}' <<<"$1"; }

# Starts $1 in the home $2 and waits until its editor is drawn.
# Prints the start's time of day in ms and the pixels' one.
start_once() {
  local program=$1 home=$2 start end pid status=0 waited
  start=$(date +%H:%M:%S.%3N)
  env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" \
    NO_AT_BRIDGE=1 GDK_BACKEND=x11 "$program" --no-io >/dev/null 2>&1 &
  pid=$!
  wait_drawn "$xtool" "$limit_ms" || status=$?
  end=$(date +%H:%M:%S.%3N)
  # The pixels can come before the page's report: the program lives until it
  # has logged it.
  for ((waited = 0; status == 0 && waited < limit_ms; waited += 20)); do
    grep -q -F "Standalone: editor drawn" "$home/kelvorin.log" 2>/dev/null && break
    sleep 0.02
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "no editor drawn within $((limit_ms / 1000)) s by $program" >&2
    return 1
  fi
  echo "$(ms_of_day "$start") $(ms_of_day "$end")"
}

# The time of day in ms of the log's first line that holds $2, else nothing.
log_ms() {
  local line
  line=$(grep -m1 -F -- "$2" "$1" || true)
  if [ -n "$line" ]; then ms_of_day "${line:1:12}"; fi
}

# A day's wrap for a span that crosses midnight.
span() {
  local d=$(($2 - $1))
  ((d < -43200000)) && d=$((d + 86400000))
  echo "$d"
}

phases=(ui load script state pixels)
marks=("Standalone: main window shown" "OnWebContentLoaded" "Viewport:" "Standalone: editor drawn")

# One later start of $1 in a fresh home: prints each phase's ms and the total.
later_start() {
  local program=$1 home t0 t_pixels t last out=() mark
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  start_once "$program" "$home" >/dev/null || { rm -rf "$home"; return 1; }
  read -r t0 t_pixels < <(start_once "$program" "$home") || { rm -rf "$home"; return 1; }
  last=$t0
  for mark in "${marks[@]}"; do
    t=$(log_ms "$home/kelvorin.log" "$mark")
    if [ -z "$t" ]; then
      echo "no log line \"$mark\" in $home/kelvorin.log of $program" >&2
      rm -rf "$home"
      return 1
    fi
    out+=("$(span "$last" "$t")")
    last=$t
  done
  out+=("$(span "$last" "$t_pixels")" "$(span "$t0" "$t_pixels")")
  rm -rf "$home" 2>/dev/null || true
  echo "${out[*]}"
}

median() { grep . | sort -g | awk '{v[NR]=$1} END {print (NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2}'; }

# "ui 1 load 2 ... total N" of the numbers $1..
labelled() {
  local i line="" v=("$@")
  for i in "${!phases[@]}"; do line+=" ${phases[i]} ${v[i]}"; done
  echo "${line# }, total ${v[${#phases[@]}]}"
}

declare -A a b d
for ((run = 1; run <= runs; run++)); do
  read -r -a va < <(later_start "$program") || exit 1
  for i in "${!va[@]}"; do a[$i]+="${va[i]} "; done
  if [ -z "$other" ]; then
    echo "run $run: $(labelled "${va[@]}") ms (load $(cut -d' ' -f1 /proc/loadavg))"
    continue
  fi
  read -r -a vb < <(later_start "$other") || exit 1
  diffs=()
  for i in "${!vb[@]}"; do
    b[$i]+="${vb[i]} "
    diffs+=("$((va[i] - vb[i]))")
    d[$i]+="${diffs[i]} "
  done
  echo "pair $run (load $(cut -d' ' -f1 /proc/loadavg)): A $(labelled "${va[@]}"); B $(labelled "${vb[@]}") ms"
done
medians() {
  local -n of=$1
  local i m=()
  for ((i = 0; i <= ${#phases[@]}; i++)); do m+=("$(tr ' ' '\n' <<<"${of[$i]}" | median)"); done
  labelled "${m[@]}"
}
if [ -z "$other" ]; then
  echo "median over $runs runs: $(medians a) ms"
else
  echo "A median over $runs runs: $(medians a) ms"
  echo "B median over $runs runs: $(medians b) ms"
  echo "A - B, median of the $runs pairs: $(medians d) ms"
fi
