#!/usr/bin/env bash
# What the editor's web process costs while the program plays: the program
# on a JACK dummy server of its own (48 kHz, period 256) in a fresh home,
# its editor drawn, MIDI in from held_notes_source. The CPU of the
# WebKitWebProcess (and of the program itself) is read from /proc/<pid>/stat
# over SECONDS, first idle, then with NOTES held and the program's meters
# moving. Prints both in % of one core.
#   Xvfb :90 -screen 0 3200x2400x24 -nolisten tcp &
#   DISPLAY=:90 bench/standalone/editor_cpu.sh build/release/standalone/kelvorin \
#     build/release/tests/standalone/window/kelvorin_x_tool build/release/bench/standalone/held_notes_source [seconds]
# Any program that shows the editor in a window titled "Kelvorin" and reads
# settings.ini's [audio] driver=1 as JACK can be measured, an older build
# included. NOTES (default a C major chord over three octaves) may be set in
# the environment.
set -euo pipefail
usage="usage: editor_cpu.sh path/to/kelvorin path/to/kelvorin_x_tool path/to/held_notes_source [seconds]"
program=${1:?$usage}
xtool=${2:?$usage}
source_tool=${3:?$usage}
seconds=${4:-20}
notes=${NOTES:-48 52 55 60 64 67 72 76}
: "${DISPLAY:?an X display is needed}"
limit_s=180
server=kvcpu$$
home=$(mktemp -d)
jackd_pid='' program_pid='' source_pid=''

finish() {
  [ -n "$source_pid" ] && kill -TERM "$source_pid" 2>/dev/null && wait "$source_pid" 2>/dev/null
  [ -n "$program_pid" ] && kill -TERM "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  # A server ended by SIGTERM frees its slot in JACK's registry.
  [ -n "$jackd_pid" ] && kill -TERM "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
  rm -rf "$home"
}
trap finish EXIT
fail() {
  echo "$*" >&2
  exit 1
}

mkdir -p "$home/.config/Kelvorin" "$home/run"
chmod 700 "$home/run"
isolated=(env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home"
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
  NO_AT_BRIDGE=1 GDK_BACKEND=x11 JACK_DEFAULT_SERVER="$server" KELVORIN_MIDI_API=jack)

# JACK's registry holds eight servers for the whole machine: while it is
# full (other servers, or slots a killed server left), the start is tried
# again until the limit.
for ((waited = 0; ; waited += 2)); do
  "${isolated[@]}" jackd --no-realtime -t 5000 -n "$server" -d dummy -r 48000 -p 256 >"$home/jackd.log" 2>&1 &
  jackd_pid=$!
  "${isolated[@]}" jack_wait -s "$server" -w -t 15 >/dev/null 2>&1 && kill -0 "$jackd_pid" 2>/dev/null && break
  kill -TERM "$jackd_pid" 2>/dev/null || true
  wait "$jackd_pid" 2>/dev/null || true
  jackd_pid=
  [ "$waited" -lt "$limit_s" ] || fail "jackd did not answer: $(cat "$home/jackd.log")"
  sleep 2
done

# shellcheck disable=SC2086
"${isolated[@]}" "$source_tool" kvkeys $notes >"$home/source.out" 2>&1 &
source_pid=$!
for ((waited = 0; waited < 100; ++waited)); do
  "${isolated[@]}" jack_lsp -s "$server" kvkeys:keys 2>/dev/null | grep -q kvkeys:keys && break
  sleep 0.1
done

printf '[audio]\ndriver=1\nindev=Default Device\noutdev=Default Device\nbuffer=256\nsr=48000\n[midi]\nindev=kvkeys:keys\noutdev=no output\n' \
  >"$home/.config/Kelvorin/settings.ini"
"${isolated[@]}" "$program" >"$home/program.out" 2>&1 &
program_pid=$!
"$xtool" drawn Kelvorin $((limit_s * 1000)) || fail "no editor drawn within $limit_s s"
web=$(ps -o pid= -o comm= --ppid "$program_pid" | awk '$2 ~ /^WebKitWebProces/ {print $1; exit}')
[ -n "$web" ] || fail "no web process under the program"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Prints the two processes' CPU over the given seconds, in % of one core.
measure() {
  local w0 p0 w1 p1 hz
  hz=$(getconf CLK_TCK)
  w0=$(ticks "$web") p0=$(ticks "$program_pid")
  sleep "$seconds"
  w1=$(ticks "$web") p1=$(ticks "$program_pid")
  awk -v w=$((w1 - w0)) -v p=$((p1 - p0)) -v hz="$hz" -v s="$seconds" -v what="$1" \
    'BEGIN {printf "%s: web process %.1f %% of a core, program %.1f %% (over %d s)\n", what, 100 * w / hz / s, 100 * p / hz / s, s}'
}

sleep 10  # the page's own start work after its first drawing settles
measure "idle"
kill -USR1 "$source_pid"
for ((waited = 0; waited < limit_s * 10; ++waited)); do
  grep -q sounding "$home/source.out" && break
  sleep 0.1
done
grep -q sounding "$home/source.out" || fail "the notes were not heard within $limit_s s: $(cat "$home/source.out")"
sleep 1
measure "$(wc -w <<<"$notes") notes held"
