#!/usr/bin/env bash
# Load test of maze-server beside nginx serving the news document as a static file.
# Seeds databases, starts both on 127.0.0.1 with free ports, runs wrk with bounded durations and
# stops everything. Usage: bench/server/run-load.sh  (env: BUILD, DURATION, PLAYS, PLAYERS,
# SERVER_THREADS, WRK_THREADS, CONNECTIONS, SERVER_FLAGS, KEEP=dir to reuse seeded databases,
# CASES=words to run a subset: nginx news world friend flist submit many small pg;
# the PostgreSQL cases' own settings are in run-load-pg.sh)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench}
DURATION=${DURATION:-10}
PLAYS=${PLAYS:-1000000}
PLAYERS=${PLAYERS:-100000}
SERVER_THREADS=${SERVER_THREADS:-8}
WRK_THREADS=${WRK_THREADS:-4}
CONNECTIONS=${CONNECTIONS:-64}
SERVER=$BUILD/server/maze-server
SEED=$BUILD/bench/server/maze-seed
LUA=$ROOT/bench/server/maze.lua
WORK=${KEEP:-$(mktemp -d)}
mkdir -p "$WORK"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

seed() {  # dir players plays
  if [ ! -f "$1/maze.db" ]; then
    mkdir -p "$1"
    echo "seeding $1: $2 players, $3 plays" >&2
    "$SEED" "$1/maze.db" "$1" "$2" "$3" 50 >&2
  fi
}

start_server() {  # db [flags] -> sets PORT
  local out="$WORK/server-$RANDOM.out"
  # A few thousand players send every play of the run: far past the play quota of a person.
  # shellcheck disable=SC2086
  "$SERVER" --address 127.0.0.1 --port 0 --db "$1" --threads "$SERVER_THREADS" \
    --plays-per-minute 0 ${SERVER_FLAGS:-} "${@:2}" >"$out" 2>"$out.err" &
  PIDS+=($!)
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    if grep -q listening "$out" 2>/dev/null; then break; fi
    sleep 0.1
  done
  PORT=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$out")
  [ -n "$PORT" ] || { echo "maze-server did not start" >&2; cat "$out.err" >&2; exit 1; }
}

stop_server() { kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; }

CASES=${CASES:-nginx news world friend flist submit many small pg}
want() { [[ " $CASES " == *" $1 "* ]]; }

# case name kind path secrets expect [connections]
load() {
  want "$1" || return 0
  shift
  local name=$1 kind=$2 url=$3 secrets=$4 expect=$5 conns=${6:-$CONNECTIONS}
  local line
  line=$(MAZE_KIND=$kind MAZE_PATH="/${url#http://*/}" MAZE_SECRETS=$secrets MAZE_EXPECT=$expect \
         timeout $((DURATION + 30)) wrk -t "$WRK_THREADS" -c "$conns" -d "${DURATION}s" --timeout 5s \
         -s "$LUA" "$url" | grep '^MAZE')
  printf '%-34s %s\n' "$name (c=$conns)" "${line#MAZE }"
}

BIG=$WORK/big SMALL=$WORK/small
seed "$BIG" "$PLAYERS" "$PLAYS"
seed "$SMALL" 1000 10000

start_server "$BIG/maze.db"
B=http://127.0.0.1:$PORT

# nginx serves the very bytes of the news document.
mkdir -p "$WORK/www/information/maze" "$WORK/nginx"
curl -s "$B/information/maze/jp.xml" -o "$WORK/www/information/maze/jp.xml"
NPORT=$(free_port)
cat >"$WORK/nginx/nginx.conf" <<CONF
worker_processes $SERVER_THREADS;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
daemon off;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx; proxy_temp_path $WORK/nginx; fastcgi_temp_path $WORK/nginx;
  uwsgi_temp_path $WORK/nginx; scgi_temp_path $WORK/nginx;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$NPORT;
    root $WORK/www;
    types { text/xml xml; }
  }
}
CONF
nginx -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
PIDS+=($!)
for _ in $(seq 1 50); do curl -sf "http://127.0.0.1:$NPORT/information/maze/jp.xml" >/dev/null && break; sleep 0.1; done

S=$BIG/secrets.txt F=$BIG/friend_secret.txt
echo "plays=$PLAYS players=$PLAYERS duration=${DURATION}s server_threads=$SERVER_THREADS nginx_workers=$SERVER_THREADS wrk_threads=$WRK_THREADS"
load nginx "nginx static news" get "http://127.0.0.1:$NPORT/information/maze/jp.xml" "" "<info>"
load news "news document" get "$B/information/maze/jp.xml" "" "<info>"
load world "world daily list" list "$B/ranking/maze/list/world/daily/" "$S" "<num>100</num>"
load friend "friend daily list (50 friends)" list "$B/ranking/maze/list/friend/daily/" "$F" "<num>51</num>"
load flist "friend/list/ (50 friends)" list "$B/friend/list/" "$F" "<result>true</result>"
load submit "score submission" submit "$B/ranking/maze/regist/" "$S" "<result>true</result>"
load many "world daily list" list "$B/ranking/maze/list/world/daily/" "$S" "<num>100</num>" 1000
stop_server

if want small; then
  start_server "$SMALL/maze.db"
  B=http://127.0.0.1:$PORT
  echo "plays=10000 players=1000"
  load small "world daily list" list "$B/ranking/maze/list/world/daily/" "$SMALL/secrets.txt" "<num>100</num>"
  stop_server
fi

. "$ROOT/bench/server/run-load-pg.sh"
