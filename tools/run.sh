#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Kelvorin and starts the standalone
# program with the arguments given (for example --screenshot shot.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
(cd "$root/web" && npm run build)
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target kelvorin
exec "$root/build/release/standalone/kelvorin" "$@"
