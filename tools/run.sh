#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Kelvorin and starts the standalone program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
if [ -f "$root/web/package.json" ]; then
  (cd "$root/web" && npm run build)
fi
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/release" -j "$(nproc)"
app="$root/build/release/standalone/kelvorin"
if [ ! -x "$app" ]; then
  echo "Kelvorin's standalone program is not built yet: this version has the sound engine and its tests, but no program to start."
  exit 1
fi
exec "$app" "$@"
