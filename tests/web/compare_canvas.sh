#!/usr/bin/env bash
# The offline screens drawn in headless Chromium through CanvasPainter, then compared with the
# Qt shell's drawing of the same screens by web_canvas_compare (pictures and diffs in OUT).
#   compare_canvas.sh <runner and its arguments...> -- <web_canvas_compare> <OUT>
set -u
runner=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do runner+=("$1"); shift; done
shift
compare=$1 out=$2
rm -rf "$out/browser"
"${runner[@]}" --index shots.html --shots "$out/browser"
rc=$?
[ $rc -eq 0 ] || exit $rc  # 77: skipped, no toolchain or browser
exec "$compare" "$out/browser" "$out"
