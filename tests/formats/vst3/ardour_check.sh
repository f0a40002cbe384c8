#!/usr/bin/env bash
# Kelvorin.vst3 in a real host: Ardour's VST3 scanner must list it as an
# instrument with no audio input, a stereo output and a MIDI input; then a
# headless Ardour session adds it to a MIDI track, sets a parameter, records
# a note through it, saves, reloads, reads the parameter back unchanged and
# plays the recorded note again; both takes must sound at the note's pitch.
# Usage: ardour_check.sh <bundle dir (…/Kelvorin.vst3)> <this test folder>
set -u
bundle=$(realpath "$1")
here=$2
. "$here/../../../tools/ardour_home.sh"
ardour_home
bundle_dir=$(dirname "$bundle")
module="$bundle/Contents/x86_64-linux/Kelvorin.so"

# 1. The scanner (exit 0 does not mean success: the cache file must exist).
ardour_scan "$bundle"
cache="$XDG_CACHE_HOME/ardour7/vst/$(printf %s "$module" | sha1sum | cut -d' ' -f1).v3i"
if [ ! -f "$cache" ]; then echo "FAIL: the scanner wrote no cache"; cat "$T/scan.log"; exit 1; fi
if grep -qi "error" "$T/scan.log"; then echo "FAIL: the scanner reported an error"; cat "$T/scan.log"; exit 1; fi
if ! grep 'name="Kelvorin"' "$cache" | grep -q 'uid="F2AEE70D00DE4F4E57717A64565A4F52"'; then
  echo "FAIL: class ID"; cat "$cache"; exit 1
fi
if ! grep 'name="Kelvorin"' "$cache" | grep -q 'category="Instrument|Synth".* n_inputs="0" n_outputs="2" n_aux_inputs="0" n_aux_outputs="0" n_midi_inputs="1"'; then
  echo "FAIL: the scanner's description"; cat "$cache"; exit 1
fi
echo "scanner: OK"

# 2. A session: parameter 96 (portamento time, 0..99) set to 42, saved,
# reloaded; a note 69 recorded and played back.
VST3_PATH="$bundle_dir" timeout 180 stdbuf -oL ardour7-lua "$here/vst3_check.lua" "$T/session" Kelvorin 96 42 69 \
  > "$T/lua.log" 2>&1
status=$?
grep -E '^(RESULT|DONE|Error)' "$T/lua.log"
if [ $status -ne 0 ] || ! grep -q '^DONE' "$T/lua.log"; then echo "FAIL: session (exit $status)"; tail -40 "$T/lua.log"; exit 1; fi
set_value=$(sed -n 's/^RESULT param_set=//p' "$T/lua.log")
reloaded=$(sed -n 's/^RESULT param_reloaded=//p' "$T/lua.log")
if ! awk -v a="$set_value" -v b="$reloaded" 'BEGIN { exit !(a == 42 && b == 42) }'; then
  echo "FAIL: parameter set $set_value, reloaded $reloaded (want 42)"; exit 1
fi
echo "session: parameter kept"
files=$(sed -n 's/^RESULT take[12]_file0=//p' "$T/lua.log")
if ! /usr/bin/python3 "$here/wavcheck.py" 440 $files; then echo "FAIL: pitch"; exit 1; fi
echo "PASS"
