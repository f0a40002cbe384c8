#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test of Kelvorin:
# the unit tests in a plain build and under ASan + UBSan, the thread
# hand-over tests under TSan, and the editor page's tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
jobs=$(nproc)
# KELVORIN_PRUNE_BUILDS=1 removes each sanitizer tree once its tests ran, so
# that a machine with little disk holds one tree at a time (CI sets it).
prune() { [ "${KELVORIN_PRUNE_BUILDS:-0}" = 1 ] && rm -rf "$root/build/$1" || true; }

build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$root/build/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root/build/$dir" -j "$jobs"
}

if [ -f "$root/web/package.json" ]; then
  (cd "$root/web" && npm run build && npm test)
fi

build asan -DCMAKE_BUILD_TYPE=Debug -DKELVORIN_SANITIZER=address -DKELVORIN_BUILD_BENCH=OFF
# GTK, fontconfig and WebKit's script engine keep some memory until exit;
# the suppressions name only those system libraries.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan-system.supp \
LSAN_OPTIONS=suppressions=$root/tests/lsan-system.supp:print_suppressions=0 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -LE noasan
prune asan

build tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORIN_SANITIZER=thread -DKELVORIN_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -L tsan --no-tests=error
prune tsan

# Fuzz targets, each for a bounded time from its seeds (clang's libFuzzer).
KELVORIN_FUZZ_SECONDS=30 "$root/tools/fuzz.sh"
prune fuzz

# The plain build runs last so that its summary closes the run.
build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"
