#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test of Kelvorin:
# the unit tests in a plain build and under ASan + UBSan, the thread
# hand-over tests under TSan, the fuzz targets, and the editor page's tests.
#
# KELVORIN_TEST_LOAD=N keeps N busy processes running beside the tests
# (N=$(nproc) keeps every core busy), to show that they hold on a loaded
# machine; the processes end with the script.
#
# On a machine of two cores the builds take most of the time and the tests
# mostly wait (for a page, a window, a JACK cycle, a fuzzer's clock), so each
# tree's tests run beside the next tree's build, the page's tests beside the
# first build and the fuzz targets beside the last: the cores stay busy and
# no test is left out. Each step's output is printed whole when it ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
jobs=$(nproc)
logs=$root/build/logs
rm -rf "$logs" && mkdir -p "$logs"
# KELVORIN_PRUNE_BUILDS=1 removes each sanitizer tree once its tests ran, so
# that a machine with little disk holds at most two trees at a time (CI sets it).
prune() { [ "${KELVORIN_PRUNE_BUILDS:-0}" = 1 ] && rm -rf "$root/build/$1" || true; }

build() { # dir, [--target name,] extra cmake args...
  local dir=$1 target=(); shift
  [ "${1:-}" != --target ] || { target=(--target "$2"); shift 2; }
  cmake -S "$root" -B "$root/build/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root/build/$dir" -j "$jobs" "${target[@]}"
}

# Each step's wall time and the processor time its processes took (user +
# system), printed at the end whether the run passes or not, so that a run
# on many cores tells what one on few would take. Steps that ran side by
# side overlap in wall time ("from": when the step began).
run_start=$SECONDS steps=() pids=()
duration() { printf '%3dm %02ds' $(($1 / 60)) $(($1 % 60)); }
run_step() { # name command...: runs in a subshell, its output to the step's log
  local name=$1; shift
  (
    set +e
    start=$SECONDS
    "$@" >"$logs/$name.log" 2>&1
    status=$?
    # The subshell's children's user and system time, whole seconds: asked
    # in this shell (in a pipeline, times would count a subshell's own).
    times >"$logs/$name.times"
    awk -v s="$status" -v w=$((SECONDS - start)) -v f=$((start - run_start)) \
      'END { n = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); n += a[1] * 60 + a[2] } printf "%d %d %d %d\n", s, w, n, f }' \
      "$logs/$name.times" >"$logs/$name.status"
    exit "$status"
  )
}
# A failed step does not stop the run: the steps after it still run (a tree
# whose build failed fails its tests at once), so one run shows every
# failure; the script then ends with 1.
failed=()
report() { # name: prints the step's output and records its times and result
  local name=$1 status wall cpu from
  echo "=== $name"
  cat "$logs/$name.log"
  read -r status wall cpu from <"$logs/$name.status"
  steps+=("$(printf '%-16s' "$name") from $(duration "$from")  $(duration "$wall")  cpu $(duration "$cpu")$([ "$status" -eq 0 ] || echo ' (failed)')")
  [ "$status" -eq 0 ] || failed+=("$name")
}
step() { run_step "$1" "${@:2}" || true; report "$1"; }
declare -A started
start() { run_step "$1" "${@:2}" & started[$1]=$!; pids+=($!); }
await() { wait "${started[$1]}" || true; report "$1"; }

loaders=()
finish() {
  local status=$?
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  [ ${#loaders[@]} -eq 0 ] || kill "${loaders[@]}" 2>/dev/null || true
  local cpu=0 s w c f
  for f in "$logs"/*.status; do [ -f "$f" ] && read -r s w c _ <"$f" && cpu=$((cpu + c)); done
  echo "Step times on $jobs cores${KELVORIN_TEST_LOAD:+ beside $KELVORIN_TEST_LOAD busy processes}:"
  printf '  %s\n' "${steps[@]+"${steps[@]}"}" "$(printf '%-16s' total) $(printf '%15s')$(duration $((SECONDS - run_start)))  cpu $(duration "$cpu")"
  # CI shows only the end of what was printed: repeat the end of each failed
  # step's output (ctest's list of failed tests, the test runner's summary).
  for f in "${failed[@]+"${failed[@]}"}"; do echo "=== end of $f"; tail -n 40 "$logs/$f.log"; done
  [ ${#failed[@]} -eq 0 ] || { echo "Failed: ${failed[*]}"; [ "$status" -ne 0 ] || status=1; }
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

for ((i = 0; i < ${KELVORIN_TEST_LOAD:-0}; i++)); do
  # Each loader also stops by itself should the script die without its trap.
  (while kill -0 $$ 2>/dev/null; do for ((n = 0; n < 100000; n++)); do :; done; done) &
  loaders+=($!)
done

asan_env=(env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan-system.supp
  LSAN_OPTIONS=suppressions=$root/tests/lsan-system.supp:print_suppressions=0)
page_tests() { cd "$root/web" && npm test; }
asan_tests() { # GTK, fontconfig and WebKit's script engine keep some memory until exit; the suppressions name only those system libraries.
  "${asan_env[@]}" ctest --test-dir "$root/build/asan" --output-on-failure --repeat after-timeout:2 -j "$jobs" -LE noasan
}
tsan_tests() {
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/build/tsan" --output-on-failure --repeat after-timeout:2 -j "$jobs" -L tsan --no-tests=error
}
# Fuzz targets, each for a bounded time from its seeds (clang's libFuzzer).
fuzz_run() { KELVORIN_FUZZ_SECONDS=30 "$root/tools/fuzz.sh" run; }

# The C++ builds embed the page, so it is built first. The optimised tree
# comes next, so that its tests, which wait longest (JACK servers, windows,
# the sound gate), run beside the ASan tree's build; the fuzz targets run
# last, beside the TSan tests. One tree's tests at a time: JACK and window
# tests each run alone within their tree.
step page-build bash -c "cd '$root/web' && npm run build"
start page-tests page_tests
# It leaves out the benchmarks, which no test runs (a tenth of its compile).
step optimised-build build release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORIN_BUILD_BENCH=OFF
start optimised-tests ctest --test-dir "$root/build/release" --output-on-failure --repeat after-timeout:2 -j "$jobs"
step asan-build build asan -DCMAKE_BUILD_TYPE=Debug -DKELVORIN_SANITIZER=address -DKELVORIN_BUILD_BENCH=OFF
await optimised-tests
start asan-tests asan_tests
step tsan-build build tsan --target kelvorin_tsan_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORIN_SANITIZER=thread -DKELVORIN_BUILD_BENCH=OFF
await asan-tests
prune asan
start tsan-tests tsan_tests
step fuzz-build "$root/tools/fuzz.sh" build
start fuzz-run fuzz_run
await tsan-tests
prune tsan
await fuzz-run
prune fuzz
await page-tests
