#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test of Kelvorin:
# the unit tests in a plain build and under ASan + UBSan, the thread
# hand-over tests under TSan, and the editor page's tests.
#
# KELVORIN_TEST_LOAD=N keeps N busy processes running beside the tests
# (N=$(nproc) keeps every core busy), to show that they hold on a loaded
# machine; the processes end with the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
jobs=$(nproc)
# KELVORIN_PRUNE_BUILDS=1 removes each sanitizer tree once its tests ran, so
# that a machine with little disk holds one tree at a time (CI sets it).
prune() { [ "${KELVORIN_PRUNE_BUILDS:-0}" = 1 ] && rm -rf "$root/build/$1" || true; }

build() { # dir, [--target name,] extra cmake args...
  local dir=$1 target=(); shift
  [ "${1:-}" != --target ] || { target=(--target "$2"); shift 2; }
  cmake -S "$root" -B "$root/build/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root/build/$dir" -j "$jobs" "${target[@]}"
}

# Each phase's duration, printed at the end whether the run passes or not.
# Beside each wall time, the processor time its processes took (user +
# system, in seconds), so that a run on many cores tells what one on few
# would take.
times=() phase_name="" phase_start=0 phase_cpu=0 run_start=$SECONDS
duration() { printf '%3dm %02ds' $(($1 / 60)) $(($1 % 60)); }
cpu_file=$(mktemp)
cpu_now() { # sets cpu: the children's user + system time so far, whole seconds
  times >"$cpu_file" # in this shell: a subshell would count only its own
  cpu=$(awk 'END { n = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); n += a[1] * 60 + a[2] } printf "%d", n }' "$cpu_file")
}
phase() { # name: ends the phase under way and starts the next
  local cpu; cpu_now
  [ -z "$phase_name" ] || times+=("$(printf '%-10s' "$phase_name") $(duration $((SECONDS - phase_start)))  cpu $(duration $((cpu - phase_cpu)))")
  phase_name=$1 phase_start=$SECONDS phase_cpu=$cpu
}
loaders=()
finish() {
  local status=$?
  [ ${#loaders[@]} -eq 0 ] || kill "${loaders[@]}" 2>/dev/null || true
  local failed=$phase_name cpu
  phase ""
  cpu_now
  [ -z "$failed" ] || [ "$status" -eq 0 ] || times[-1]+=" (failed)"
  echo "Phase times${KELVORIN_TEST_LOAD:+ beside $KELVORIN_TEST_LOAD busy processes}:"
  printf '  %s\n' "${times[@]}" "$(printf '%-10s' total) $(duration $((SECONDS - run_start)))  cpu $(duration "$cpu")"
  rm -f "$cpu_file"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

for ((i = 0; i < ${KELVORIN_TEST_LOAD:-0}; i++)); do
  # Each loader also stops by itself should the script die without its trap.
  (while kill -0 $$ 2>/dev/null; do for ((n = 0; n < 100000; n++)); do :; done; done) &
  loaders+=($!)
done

phase page
if [ -f "$root/web/package.json" ]; then
  (cd "$root/web" && npm run build && npm test)
fi

phase ASan
build asan -DCMAKE_BUILD_TYPE=Debug -DKELVORIN_SANITIZER=address -DKELVORIN_BUILD_BENCH=OFF
# GTK, fontconfig and WebKit's script engine keep some memory until exit;
# the suppressions name only those system libraries.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan-system.supp \
LSAN_OPTIONS=suppressions=$root/tests/lsan-system.supp:print_suppressions=0 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -LE noasan
prune asan

phase TSan
build tsan --target kelvorin_tsan_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORIN_SANITIZER=thread -DKELVORIN_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -L tsan --no-tests=error
prune tsan

# Fuzz targets, each for a bounded time from its seeds (clang's libFuzzer).
phase fuzz
KELVORIN_FUZZ_SECONDS=30 "$root/tools/fuzz.sh"
prune fuzz

# The plain build runs last so that its summary comes just before the
# phase times.
phase optimised
build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"
