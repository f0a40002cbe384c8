# Shared by the Ardour benchmarks (sourced, not run): headless Ardour 7
# (ardour7-lua, dummy backend) with the release tree's VST3 bundle, in a home
# of its own (tools/ardour_home.sh).
#
#   ardour_setup <build dir>      checks the bundle and ardour7-lua, makes $T (removed
#                                 on exit) with the isolated home and scans the bundle
#   ardour_run <script.lua> <args after the session dir>...
#                                 runs the script on a new session $T/s (under the
#                                 command in $ardour_pin if set), output in
#                                 $T/lua.log; returns when a run printed DONE

. "$(dirname "${BASH_SOURCE[0]}")/../../../tools/ardour_home.sh"

ardour_setup() {
  build=$(realpath "$1")
  bundle="$build/Kelvorin.vst3"
  [ -d "$bundle" ] || { echo "no $bundle: build the release tree first" >&2; exit 1; }
  command -v ardour7-lua >/dev/null || { echo "ardour7-lua is not installed (tools/setup.sh installs it)" >&2; exit 1; }
  ardour_home
  ardour_scan "$bundle"
  grep -q 'Saved VST3 plugin cache' "$T/scan.log" || { echo "Ardour's scanner did not take $bundle:" >&2; cat "$T/scan.log" >&2; exit 1; }
}

# Ardour 7.3 now and then aborts while it adds tracks ("Port already exists",
# with any plug-in): such a session is run again, twice at most.
ardour_run() {
  script=$1; shift
  for try in 1 2 3; do
    rm -rf "$T/s"
    VST3_PATH=$(dirname "$bundle") timeout 600 stdbuf -oL ${ardour_pin:-} ardour7-lua "$script" "$T/s" "$@" > "$T/lua.log" 2>&1 || true
    grep -q '^DONE' "$T/lua.log" && return 0
  done
  echo "session ($*) failed:" >&2; tail -20 "$T/lua.log" >&2; exit 1
}
