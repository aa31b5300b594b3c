#!/usr/bin/env bash
# scripts/web-deps over a kept archive: a verified one is used without a fetch (no npm or apt-get
# on PATH), a tampered one stops it with both hashes and unpacks nothing.
# Usage: web_deps_test.sh SOURCE_DIR (the archives come from SOURCE_DIR/build/web/deps).
set -euo pipefail
src=$1
kept=$src/build/web/deps/archives
if [ ! -f "$kept/better-sqlite3-13.2.0.tgz" ] || [ ! -f "$kept/pugixml_1.13.orig.tar.gz" ]; then
  echo "SKIPPED: no fetched archives in $kept (cmake --preset web fetches them)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A PATH with only what unpacking needs: any fetch would fail for want of npm or apt-get.
mkdir "$tmp/bin"
for tool in bash sh env sha256sum tar gzip mkdir mv rm cut touch mktemp cat id awk dirname; do
  ln -s "$(command -v "$tool")" "$tmp/bin/$tool"
done

mkdir -p "$tmp/good/archives"
cp "$kept"/better-sqlite3-13.2.0.tgz "$kept"/pugixml_1.13.orig.tar.gz "$tmp/good/archives/"
PATH=$tmp/bin "$src/scripts/web-deps" "$tmp/good"
for f in sqlite/sqlite3.c sqlite/sqlite3.h pugixml/pugixml.cpp pugixml/pugixml.hpp \
  pugixml/pugiconfig.hpp; do
  [ -s "$tmp/good/$f" ] || { echo "FAIL: $f not unpacked from the kept archive"; exit 1; }
done

mkdir -p "$tmp/bad/archives"
cp "$kept/better-sqlite3-13.2.0.tgz" "$tmp/bad/archives/"
printf 'x' >>"$tmp/bad/archives/better-sqlite3-13.2.0.tgz"
if PATH=$tmp/bin "$src/scripts/web-deps" "$tmp/bad" 2>"$tmp/err"; then
  echo "FAIL: a tampered archive was accepted"
  exit 1
fi
grep -q "SHA-256 mismatch" "$tmp/err" || { cat "$tmp/err"; echo "FAIL: no mismatch reported"; exit 1; }
[ ! -e "$tmp/bad/sqlite" ] || { echo "FAIL: sources unpacked from a tampered archive"; exit 1; }
echo "web-deps: kept archives used without a fetch; a tampered one refused"
