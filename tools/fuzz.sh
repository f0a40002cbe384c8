#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded
# time from its checked-in seeds. New inputs go to a scratch corpus; a crash
# leaves its input under build/fuzz/artifacts (keep it as a seed in
# tests/fuzz/corpus/<target>/ once mended) and fails the run.
#
# "fuzz.sh build" only builds, "fuzz.sh run" only runs what was built (so
# that the test script can run the targets beside another tree's build);
# with neither, both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
step=${1:-all}
seconds=${KELVORIN_FUZZ_SECONDS:-30}
jobs=${KELVORIN_FUZZ_JOBS:-$(nproc)}
build=$root/build/fuzz
if [ "$step" != run ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVORIN_SANITIZER=fuzz >/dev/null
  cmake --build "$build" -j "$jobs" --target kelvorin_fuzz_targets
fi
[ "$step" != build ] || exit 0
mkdir -p "$build/artifacts" "$build/scratch"

run_target() { # target name
  local name=$1 scratch=$build/scratch/$1
  mkdir -p "$scratch"
  if "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/artifacts/$name-" "$scratch" "$root/tests/fuzz/corpus/$name" \
       >"$build/$name.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED (see $build/$name.log)"; tail -30 "$build/$name.log"; return 1
  fi
}
export -f run_target
export build root seconds
ls "$root/tests/fuzz/corpus" | xargs -P "$jobs" -I{} bash -c 'run_target {}'
