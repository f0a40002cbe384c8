#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Kelvorin and starts the standalone
# program with the arguments given (for example --screenshot shot.png). Each
# step is skipped when its result is already up to date, so a start with
# nothing changed goes straight to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
page="$root/web/dist/index.html"
# The page is built again only when one of its sources is newer than it.
if [ ! -f "$page" ] || [ -n "$(find "$root/web/index.html" "$root/web/package.json" "$root/web/package-lock.json" \
     "$root/web/tsconfig.json" "$root/web/vite.config.ts" "$root/web/src" "$root/web/scripts" \
     "$root/web/node_modules/.package-lock.json" -newer "$page" -print -quit)" ]; then
  (cd "$root/web" && npm run build)
fi
# Ninja runs CMake again by itself when a CMake file changed.
if [ ! -f "$root/build/release/build.ninja" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$root/build/release" -j "$(nproc)" --target kelvorin
exec "$root/build/release/standalone/kelvorin" "$@"
