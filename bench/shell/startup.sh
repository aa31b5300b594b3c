#!/usr/bin/env bash
# Start-up to the first painted frame and peak memory of the real game binary, offscreen and
# under a virtual X server. Usage: bench/shell/startup.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build/release}"
runs="${2:-5}"
bin="$build/src/shell/qt/maze"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
export MAZE_DATA_DIR="$data/private" MAZE_SHARED_DIR="$data/shared"
mkdir -p "$MAZE_SHARED_DIR"

measure() {
  local label="$1"
  shift
  for _ in $(seq "$runs"); do
    "$@" /usr/bin/time -v "$bin" --exit-after-first-frame 2>&1 |
      awk -v l="$label" '/first frame painted/ {ff=$5}
        /Elapsed \(wall clock\)/ {wall=$NF}
        /Maximum resident set size/ {rss=$NF}
        END {printf "%-9s first frame %4s ms  wall %s  peak RSS %6.1f MiB\n", l, ff, wall, rss/1024}'
  done
}

measure offscreen env QT_QPA_PLATFORM=offscreen
if command -v xvfb-run >/dev/null; then measure xvfb xvfb-run -a; fi
