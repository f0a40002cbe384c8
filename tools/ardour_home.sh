# Sourced (not run) by the Ardour test and benchmarks: headless Ardour 7 in a
# home of its own.
#
#   ardour_home              makes $T (removed on exit) and points HOME, the
#                            XDG folders and TMPDIR into it; no display
#   ardour_scan <bundle>     Ardour's VST3 scanner on the bundle, output in
#                            $T/scan.log (its exit status says nothing: the
#                            cache file it writes is the proof)
#
# Isolation matters: a user config naming plugin-path-vst3 overrides
# VST3_PATH, and ardour7-lua lists a VST3 only from the scanner's cache.

ardour_home() {
  T=$(mktemp -d)
  trap 'rm -rf "$T"' EXIT
  export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" XDG_CACHE_HOME="$T/home/.cache" \
         XDG_DATA_HOME="$T/home/.local/share" TMPDIR="$T"
  mkdir -p "$HOME"
  unset DISPLAY
}

ardour_scan() {
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$1" > "$T/scan.log" 2>&1 || true
}
