#!/usr/bin/env bash
# CPU use of the real game binary on screens where nothing moves, under a virtual X server: the
# still title, a game whose stopwatch runs (the piece still), and the open pause menu. The game
# walks itself there by taps (--play-to), then sits for the measured time.
# Usage: bench/shell/idle.sh [build-dir] [seconds] [runs]
set -euo pipefail
build="${1:-build/release}"
secs="${2:-10}"
runs="${3:-3}"
bin="$build/src/shell/qt/maze"
[ -x "$bin" ] || { echo "idle.sh: no $bin (build it first)" >&2; exit 1; }
work="$(mktemp -d)"
xvfb=""
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Our own X server, so that the game's process id is ours to read and to stop.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(cat "$work/display")"
tck=$(getconf CLK_TCK)

# user+system clock ticks of a process (all its threads), and its main thread's context switches.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() {
  awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$1/task/$1/status"
}
xvfb_ticks() { cpu_ticks "$xvfb"; }

measure() {
  local state="$1"
  rm -rf "$work/data"
  mkdir -p "$work/data/private" "$work/data/shared"
  DISPLAY="$display" MAZE_DATA_DIR="$work/data/private" MAZE_SHARED_DIR="$work/data/shared" \
    QT_QPA_PLATFORM=xcb "$bin" --play-to="$state" 2>"$work/log" &
  game=$!
  for _ in $(seq 300); do grep -q "maze: on the" "$work/log" && break; sleep 0.1; done
  if ! grep -q "maze: on the" "$work/log"; then
    echo "idle.sh: the game did not reach the $state" >&2
    cat "$work/log" >&2
    exit 1
  fi
  sleep 1  # the last tap's frames and sounds settle
  local c0 s0 x0 c1 s1 x1
  c0=$(cpu_ticks "$game"); s0=$(switches "$game"); x0=$(xvfb_ticks)
  sleep "$secs"
  c1=$(cpu_ticks "$game"); s1=$(switches "$game"); x1=$(xvfb_ticks)
  kill "$game"
  wait "$game" 2>/dev/null || true
  game=""
  awk -v s="$state" -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v w=$((s1 - s0)) -v t="$tck" -v d="$secs" \
    'BEGIN {printf "%-6s maze %5.2f%% of a core  X server %5.2f%%  main thread woke %5.1f/s\n",
            s, 100 * c / t / d, 100 * x / t / d, w / d}'
}

for state in title game pause; do
  for _ in $(seq "$runs"); do measure "$state"; done
done
