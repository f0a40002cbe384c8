# Sourced by the start benchmarks (not run): wait_drawn XTOOL LIMIT_MS waits
# until a window titled "Kelvorin" shows the editor, as x_tool reads its
# pixels, and returns x_tool's status. Its exit 2 is a connection the X
# server refused for a moment, seen now and then at a load of 5-10 with a
# program starting beside it: the watch is tried again, three times in all.
wait_drawn() {
  local xtool=$1 limit_ms=$2 try status
  for try in 1 2 3; do
    status=0
    "$xtool" drawn Kelvorin "$limit_ms" || status=$?
    [ "$status" -ne 2 ] && return "$status"
    echo "x_tool could not open the display (try $try)" >&2
  done
  return "$status"
}
