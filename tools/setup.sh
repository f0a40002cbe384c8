#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Kelvorin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev librtaudio-dev librtmidi-dev libstb-dev
  # JACK 2 with the MIDI libraries, in this one apt call: librtmidi-dev alone
  # pulls in the JACK 1 client library, which cannot talk to a jackd2 server
  # (the MIDI and audio tests start jackd of their own).
  jackd2 libjack-jackd2-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev python3 python3-mido xclip
  chromium chromium-driver xvfb xauth x11-utils libx11-dev libxtst-dev fonts-noto-cjk
  clang libclang-rt-14-dev
  nodejs npm
  # A real VST3 host for the tests labelled vst3-host: Ardour's VST3 scanner and
  # its headless session tool; numpy for their pitch check.
  ardour python3-numpy
)
# One query for all of them: a start with everything installed takes no time here.
installed_now=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '/install ok installed$/ {print $1}' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p" <<<"$installed_now" || missing+=("$p")
done
# Node.js may come from outside Debian's packages; only ask apt for it when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci writes node_modules/.package-lock.json: when that is newer than
# both package files, the packages are already the locked ones.
installed="$root/web/node_modules/.package-lock.json"
if [ -f "$root/web/package.json" ] && { [ ! -f "$installed" ] ||
   [ -n "$(find "$root/web/package.json" "$root/web/package-lock.json" -newer "$installed")" ]; }; then
  (cd "$root/web" && npm ci --no-audit --no-fund)
fi
