#!/usr/bin/env bash
# `cmake --install <build dir>`, as the README tells a user to run it: the
# bundle must land in that user's ~/.vst3, whole (module, web-view helper,
# moduleinfo.json), and nothing may go under the install prefix.
# Usage: install_check.sh <build dir> <cmake>
set -u
build=$1
cmake=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
home="$T/home with space"
prefix="$T/prefix"
mkdir -p "$home" "$prefix"
if ! HOME="$home" "$cmake" --install "$build" --prefix "$prefix" > "$T/install.log" 2>&1; then
  echo "FAIL: cmake --install failed"; cat "$T/install.log"; exit 1
fi
bundle="$home/.vst3/Kelvorin.vst3"
for f in Contents/x86_64-linux/Kelvorin.so Contents/x86_64-linux/kelvorin-webview Contents/Resources/moduleinfo.json; do
  if [ ! -f "$bundle/$f" ]; then echo "FAIL: $bundle/$f is missing"; cat "$T/install.log"; find "$T" | head -20; exit 1; fi
done
if [ ! -x "$bundle/Contents/x86_64-linux/kelvorin-webview" ]; then echo "FAIL: the helper is not executable"; exit 1; fi
if [ -n "$(find "$prefix" -mindepth 1 -print -quit)" ]; then
  echo "FAIL: files went under the install prefix:"; find "$prefix" | head; exit 1
fi
# Without a home there is no user folder: a clear failure, not a guess.
if env -u HOME "$cmake" --install "$build" --prefix "$prefix" > "$T/nohome.log" 2>&1; then
  echo "FAIL: an install without HOME succeeded"; exit 1
fi
if ! grep -q "HOME is not set" "$T/nohome.log"; then echo "FAIL: no reason given"; cat "$T/nohome.log"; exit 1; fi
echo "PASS"
