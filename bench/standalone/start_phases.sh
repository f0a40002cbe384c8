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
#   pixels  to the editor seen in the window's pixels
#   Xvfb :90 -screen 0 3200x2400x24 -nolisten tcp &
#   DISPLAY=:90 bench/standalone/start_phases.sh build/release/standalone/kelvorin \
#     build/release/tests/standalone/window/kelvorin_x_tool [runs]
set -euo pipefail
usage="usage: start_phases.sh path/to/kelvorin path/to/kelvorin_x_tool [runs]"
program=${1:?$usage}
xtool=${2:?$usage}
runs=${3:-5}
: "${DISPLAY:?an X display is needed}"
limit_ms=120000

# Milliseconds since midnight, local time, of "HH:MM:SS.mmm".
ms_of_day() { awk -F'[:.]' '{print (($1 * 60 + $2) * 60 + $3) * 1000 + $4}' <<<"$1"; }

# Starts the program in the home $1 and waits until its editor is drawn.
# Prints the start's time of day in ms and the pixels' one.
start_once() {
  local home=$1 start end pid status=0
  start=$(date +%H:%M:%S.%3N)
  env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" \
    NO_AT_BRIDGE=1 GDK_BACKEND=x11 "$program" --no-io >/dev/null 2>&1 &
  pid=$!
  "$xtool" drawn Kelvorin "$limit_ms" || status=$?
  end=$(date +%H:%M:%S.%3N)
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
  [ -n "$line" ] && ms_of_day "${line:1:12}"
}

phases=(ui load script state pixels)
marks=("Standalone: main window shown" "OnWebContentLoaded" "Viewport:" "Standalone: editor drawn")
declare -A all
for ((run = 1; run <= runs; run++)); do
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  start_once "$home" >/dev/null || { rm -rf "$home"; exit 1; }
  read -r t0 t_pixels < <(start_once "$home") || { rm -rf "$home"; exit 1; }
  times=()
  for mark in "${marks[@]}"; do
    t=$(log_ms "$home/kelvorin.log" "$mark")
    if [ -z "$t" ]; then
      echo "run $run: no log line \"$mark\" in $home/kelvorin.log" >&2
      exit 1
    fi
    times+=("$t")
  done
  times+=("$t_pixels")
  rm -rf "$home" 2>/dev/null || true
  line="run $run:"
  last=$t0
  for i in "${!phases[@]}"; do
    d=$((times[i] - last))
    ((d < -43200000)) && d=$((d + 86400000))  # a start across midnight (pixels may come before the report)
    all[${phases[i]}]+="$d "
    line+=" ${phases[i]} $d"
    last=${times[i]}
  done
  total=$((t_pixels - t0))
  ((total < -43200000)) && total=$((total + 86400000))
  echo "$line, total $total ms (load $(cut -d' ' -f1 /proc/loadavg))"
done
line="median over $runs runs:"
for p in "${phases[@]}"; do
  line+=" $p $(tr ' ' '\n' <<<"${all[$p]}" | grep . | sort -g | awk '{v[NR]=$1} END {print (NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2}')"
done
echo "$line ms"
