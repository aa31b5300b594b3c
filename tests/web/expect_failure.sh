#!/usr/bin/env bash
# Usage: expect_failure.sh TEXT COMMAND...: passes when COMMAND exits 1 having said TEXT; its skip
# (77) stays a skip.
text=$1
shift
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
[ "$rc" -ne 77 ] || exit 77
if [ "$rc" -ne 1 ]; then
  echo "expected exit 1, got $rc"
  exit 1
fi
grep -qF -- "$text" <<<"$out" || { echo "expected \"$text\" in the output"; exit 1; }
