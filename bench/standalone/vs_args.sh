# Sourced by the start benchmarks (not run): vs_args USAGE ARGS... reads
# "[--vs OTHER_KELVORIN] path/to/kelvorin path/to/kelvorin_x_tool [runs]"
# into other (empty without --vs), program, xtool and runs (5 by default),
# and checks that an X display is set.
vs_args() {
  local usage=$1
  shift
  other=
  if [ "${1:-}" = --vs ]; then
    other=${2:?$usage}
    shift 2
  fi
  program=${1:?$usage}
  xtool=${2:?$usage}
  runs=${3:-5}
  : "${DISPLAY:?an X display is needed}"
}
