#!/usr/bin/env bash
# Where the editor page's own time goes in WebKitGTK, from WebKit's own
# timeline: each run starts `kelvorin --no-io` in a fresh home with WebKit's
# remote inspector on a local port, waits until the editor is drawn, then has
# the page loaded again with the timeline recording until the page reports
# the editor drawn once more (webkit_timeline.mjs). Prints each run and the
# medians, in ms of the page's main thread: the time of each kind of record
# (script, style, layout, paint ...), and the marks of the load (the module
# run, the host's state handled and how long that took, the end of the paint
# that shows the editor). A load again is not a start: the web process and
# its caches are warm, but the page's own work is the same.
#   Xvfb :90 -screen 0 3200x2400x24 -nolisten tcp &
#   DISPLAY=:90 bench/standalone/webkit_timeline.sh [--vs OTHER_KELVORIN] build/release/standalone/kelvorin \
#     build/release/tests/standalone/window/kelvorin_x_tool [runs]
# With --vs the two programs take turns, A B A B, and both medians are
# printed. Needs node 20 or later (its WebSocket).
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/vs_args.sh"
. "$here/wait_drawn.sh"
vs_args "usage: webkit_timeline.sh [--vs OTHER_KELVORIN] path/to/kelvorin path/to/kelvorin_x_tool [runs]" "$@"
limit_ms=120000

# A local port nothing listens on.
free_port() {
  local port
  for ((port = 20000 + RANDOM % 20000; ; port++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

# One run of $1: prints the page's JSON line.
timeline_once() {
  local program=$1 home port pid status=0 line
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  port=$(free_port)
  env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" \
    NO_AT_BRIDGE=1 GDK_BACKEND=x11 WEBKIT_INSPECTOR_HTTP_SERVER="127.0.0.1:$port" "$program" --no-io >/dev/null 2>&1 &
  pid=$!
  wait_drawn "$xtool" "$limit_ms" || status=$?
  if [ "$status" -eq 0 ]; then
    line=$(node --experimental-websocket --no-warnings "$here/webkit_timeline.mjs" "$port" "$home/kelvorin.log") || status=$?
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "no timeline of $program" >&2
    return 1
  fi
  echo "$line"
}

# The medians of the runs' JSON lines on stdin.
summary() {
  node -e '
    const lines = require("fs").readFileSync(0, "utf8").trim().split("\n").map((l) => JSON.parse(l));
    const median = (xs) => { const s = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b); return s.length ? s[Math.floor(s.length / 2)] : null; };
    const kinds = [...new Set(lines.flatMap((l) => Object.keys(l.self)))];
    const self = Object.fromEntries(kinds.map((k) => [k, median(lines.map((l) => l.self[k] ?? 0))]).sort((a, b) => b[1] - a[1]));
    const marks = Object.fromEntries(Object.keys(lines[0].marks).map((k) => [k, median(lines.map((l) => l.marks[k]))]));
    console.log(`  marks (ms from the first record): ${JSON.stringify(marks)}`);
    console.log(`  own time by kind (ms): ${JSON.stringify(self)}`);'
}

a=() b=()
for ((run = 1; run <= runs; run++)); do
  a+=("$(timeline_once "$program")") || exit 1
  echo "run $run A (load $(cut -d' ' -f1 /proc/loadavg)): ${a[-1]}"
  if [ -n "$other" ]; then
    b+=("$(timeline_once "$other")") || exit 1
    echo "run $run B (load $(cut -d' ' -f1 /proc/loadavg)): ${b[-1]}"
  fi
done
echo "A median over $runs runs ($program):"
printf '%s\n' "${a[@]}" | summary
if [ -n "$other" ]; then
  echo "B median over $runs runs ($other):"
  printf '%s\n' "${b[@]}" | summary
fi
