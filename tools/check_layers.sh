#!/usr/bin/env bash
# Fails when a library includes a header of a layer it must not depend on.
# The sound-making layers stay free of the plug-in kit and the OS layer so
# that they build and test the same everywhere.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
status=0
check() { # folder, forbidden include prefixes...
  local folder=$1; shift
  [ -d "$root/$folder" ] || return 0
  for prefix in "$@"; do
    # platform/gtk is the toolkit layer that implements the kit's web view
    # and window; it stands above the kit.
    hits=$(grep -rnE "#include[[:space:]]*[\"<]$prefix/" "$root/$folder" --include='*.h' --include='*.cpp' \
      --exclude-dir=gtk 2>/dev/null)
    if [ -n "$hits" ]; then
      echo "$folder must not include $prefix/ headers:"; echo "$hits"; status=1
    fi
  done
}
upper="plugin editor standalone formats presets hardware midi"
check platform kit common chip engine dsp performance sysex $upper
check common kit chip engine dsp performance sysex $upper
check chip kit platform engine dsp performance sysex $upper
check engine kit platform dsp performance sysex $upper
check dsp kit platform chip engine performance sysex $upper
check kit chip engine dsp performance sysex $upper
# Only the toolkit layer and the standalone program include GTK or WebKit.
toolkit=$(grep -rnE '#include[[:space:]]*[<"](gtk|gdk|glib|gio|webkit2|jsc|JavaScriptCore)[/.-]' "$root" \
  --include='*.h' --include='*.cpp' --exclude-dir=build --exclude-dir=node_modules --exclude-dir=.git 2>/dev/null |
  grep -vE "^$root/(platform/gtk|standalone|build|web|tests)/")
if [ -n "$toolkit" ]; then
  echo "only platform/gtk and standalone may include GTK or WebKit headers:"; echo "$toolkit"; status=1
fi
exit $status
