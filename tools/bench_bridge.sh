#!/usr/bin/env bash
# Times the bridge scenario "load report to page ready" (the built page in
# headless Chromium against bridge_host) over repeated runs with farm-bench,
# and prints the median of the page's own figure in ms. The page asks for its
# state itself after 1.5 s; the native side must answer well inside that.
# Usage: tools/bench_bridge.sh [runs] (after the release build and the page build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
cd "$root/web"
BRIDGE_HOST="$root/build/release/tests/tools/bridge_host" \
  farm-bench -n "$runs" --timeout 600 -- sh -c "exec node test/e2e/loadToReady.mjs >>$out 2>&1"
# The warm-up run's figure comes first and is not counted.
grep -o 'loadToReadyMs=[0-9.]*' "$out" | tail -n "$runs" | cut -d= -f2 | sort -n |
  awk '{v[NR]=$1} END {if (NR==0) {print "no figures"; exit 1}; m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2;
       printf "load report to page ready: median %.1f ms over %d runs (min %.1f, max %.1f)\n", m, NR, v[1], v[NR]}'
