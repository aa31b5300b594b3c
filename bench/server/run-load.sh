#!/usr/bin/env bash
# Load test of maze-server beside nginx serving, as a static file, the very bytes of the world
# daily list reply (so both send the same size). Seeds databases, starts both on 127.0.0.1 with
# free ports, runs wrk with bounded durations and stops everything. Any bad reply (wrong status or
# body, socket error, time-out) fails the run once every case has run.
# Usage: bench/server/run-load.sh  (env: BUILD, DURATION, PLAYS, PLAYERS, SERVER_THREADS,
# WRK_THREADS, CONNECTIONS, MIXED_CONNECTIONS, FLOOD_CONNECTIONS, FLOOD_PROCESSES, SERVER_FLAGS,
# KEEP=dir to reuse seeded databases (topped up with today's plays when the day has turned),
# CASES=words to run a subset: nginx news world friend flist submit mixed flood flood-new many
# stall small pg;
# the PostgreSQL cases' own settings are in run-load-pg.sh; CPU sets for taskset: SERVER_CPUS for
# maze-server and nginx, LOAD_CPUS for wrk, FLOOD_CPUS for the flood's wrk, or PIN=1 for a split
# of this machine's CPUs: half to the servers, a quarter each to the load and to the flood)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench}
DURATION=${DURATION:-10}
PLAYS=${PLAYS:-1000000}
PLAYERS=${PLAYERS:-100000}
SERVER_THREADS=${SERVER_THREADS:-8}
# 8 threads keep wrk from being the limit on a 15-core machine (nginx: ~200k/s with 4).
WRK_THREADS=${WRK_THREADS:-8}
CONNECTIONS=${CONNECTIONS:-64}
MIXED_CONNECTIONS=${MIXED_CONNECTIONS:-32}  # each of lists and submissions
FLOOD_PROCESSES=${FLOOD_PROCESSES:-4}  # flood-new
if [ "${PIN:-}" = 1 ]; then
  CPUS=$(nproc)
  Q=$((CPUS / 4))
  SERVER_CPUS=${SERVER_CPUS:-0-$((CPUS - 2 * Q - 1))}
  LOAD_CPUS=${LOAD_CPUS:-$((CPUS - 2 * Q))-$((CPUS - Q - 1))}
  FLOOD_CPUS=${FLOOD_CPUS:-$((CPUS - Q))-$((CPUS - 1))}
fi
# Command prefixes that put a process on its CPU set, when one is given.
ON_SERVER_CPUS=() ON_LOAD_CPUS=() ON_FLOOD_CPUS=()
[ -z "${SERVER_CPUS:-}" ] || ON_SERVER_CPUS=(taskset -c "$SERVER_CPUS")
[ -z "${LOAD_CPUS:-}" ] || ON_LOAD_CPUS=(taskset -c "$LOAD_CPUS")
[ -z "${FLOOD_CPUS:-}" ] || ON_FLOOD_CPUS=(taskset -c "$FLOOD_CPUS")
SERVER=$BUILD/server/maze-server
SEED=$BUILD/bench/server/maze-seed
LUA=$ROOT/bench/server/maze.lua
WORK=${KEEP:-$(mktemp -d)}
mkdir -p "$WORK"
# nginx started by root serves files as nobody, which must reach them.
chmod 755 "$WORK"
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
  else
    # A kept database from before the day turned has empty daily lists: today's plays again.
    "$SEED" --today "$1/maze.db" "$1" "$2" "$3" 50 >&2
  fi
}

start_server() {  # db [flags] -> sets PORT
  local out="$WORK/server-$RANDOM.out"
  # A few thousand players send every play of the run: far past the play quota of a person.
  # shellcheck disable=SC2086
  "${ON_SERVER_CPUS[@]}" "$SERVER" --address 127.0.0.1 --port 0 --db "$1" --threads "$SERVER_THREADS" \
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

CASES=${CASES:-nginx news world friend flist submit mixed many small pg}
want() { [[ " $CASES " == *" $1 "* ]]; }

FAILED=()
NGINX_RPS=
# One wrk run: threads connections kind url secrets expect -> its MAZE line on stdout.
wrk_run() {
  local threads=$1 conns=$2 kind=$3 url=$4 secrets=$5 expect=$6
  MAZE_KIND=$kind MAZE_PATH="/${url#http://*/}" MAZE_SECRETS=$secrets MAZE_EXPECT=$expect \
    "${ON_LOAD_CPUS[@]}" timeout $((DURATION + 30)) wrk -t "$threads" -c "$conns" \
    -d "${DURATION}s" --timeout 5s -s "$LUA" "$url" | grep '^MAZE'
}

# Prints one result line, with the rate as a share of nginx's in this run, and notes a case
# whose replies were not all good.
report() {  # label line
  local label=$1 line=${2#MAZE } rps errors share=""
  rps=$(sed -n 's/.*rps=\([0-9]*\).*/\1/p' <<<"$line")
  errors=$(awk '{ n = 0; for (i = 1; i <= NF; i++) if ($i ~ /^(bad|connect_err|read_err|write_err|timeouts)=/) { split($i, kv, "="); n += kv[2] } print n }' <<<"$line")
  if [ -n "$NGINX_RPS" ] && [ "$NGINX_RPS" -gt 0 ]; then
    share=$(awk -v a="$rps" -v b="$NGINX_RPS" 'BEGIN { printf " nginx=%.0f%%", 100 * a / b }')
  fi
  printf '%-44s %s%s\n' "$label" "$line" "$share"
  LAST_RPS=$rps
  if [ "${errors:-1}" != 0 ]; then FAILED+=("$label"); fi
}

# case name kind path secrets expect [connections]
load() {
  want "$1" || return 0
  shift
  local name=$1 kind=$2 url=$3 secrets=$4 expect=$5 conns=${6:-$CONNECTIONS} line
  line=$(wrk_run "$WRK_THREADS" "$conns" "$kind" "$url" "$secrets" "$expect")
  report "$name (c=$conns)" "$line"
}

# Lists and submissions at once, half the wrk threads each, as players make them.
mixed() {  # case list_url submit_url secrets
  want "$1" || return 0
  local half=$(((WRK_THREADS + 1) / 2)) out=$WORK/mixed-$RANDOM
  wrk_run "$half" "$MIXED_CONNECTIONS" list "$2" "$4" "<num>100</num>" >"$out.list" &
  local lists=$!
  wrk_run "$half" "$MIXED_CONNECTIONS" submit "$3" "$4" "<result>true</result>" >"$out.submit"
  wait "$lists"
  report "mixed: world daily list (c=$MIXED_CONNECTIONS)" "$(cat "$out.list")"
  report "mixed: score submission (c=$MIXED_CONNECTIONS)" "$(cat "$out.submit")"
}

# The mixed load again beside a flood of one-time password requests that its quota refuses
# (one account, far past its passwords per hour): refusals must cost the others nothing. The
# mixed load runs first without the flood, in the same run and on the same CPUs, and each line
# beside the flood gives its rate as a share of that (kept=).
# With case flood-new the flood opens a new connection for every request instead
# (flood_new.py: FLOOD_PROCESSES processes from 127.0.0.2, one connection at a time each), which
# the pause of a kept-alive connection cannot slow.
flood() {  # case list_url submit_url secrets pass_url
  want "$1" || return 0
  local name=$1 half=$(((WRK_THREADS + 1) / 2)) out=$WORK/flood-$RANDOM
  wrk_run "$half" "$MIXED_CONNECTIONS" list "$2" "$4" "<num>100</num>" >"$out.list0" &
  local lists0=$!
  wrk_run "$half" "$MIXED_CONNECTIONS" submit "$3" "$4" "<result>true</result>" >"$out.submit0"
  wait "$lists0"
  report "no $name: world daily list (c=$MIXED_CONNECTIONS)" "$(cat "$out.list0")"
  report "no $name: score submission (c=$MIXED_CONNECTIONS)" "$(cat "$out.submit0")"
  head -n 1 "$4" >"$out.secret"
  # Spend the account's quota first, so that the flood is refused from its first request.
  for _ in $(seq 1 12); do curl -sf -d "id=$(cat "$out.secret")" "$5" >/dev/null; done
  # FLOOD=news floods with the news document instead, the cheapest request, for comparison.
  local kind=pass url=$5 expect="<result>false</result>"
  if [ "${FLOOD:-}" = news ]; then kind=get url=${5%/onetimepass2/}/information/maze/jp.xml expect="<info>"; fi
  local what="${FLOOD:-refused passwords} (c=${FLOOD_CONNECTIONS:-$MIXED_CONNECTIONS})"
  if [ "$name" = flood-new ]; then
    what="refused passwords, a connection each (processes=$FLOOD_PROCESSES)"
    # Niced: where it shares CPUs with the load, what the load loses is the server's doing.
    "${ON_FLOOD_CPUS[@]}" nice -n 10 timeout $((DURATION + 90)) python3 "$ROOT/bench/server/flood_new.py" \
      "$5" --body "id=$(cat "$out.secret")" --expect "<result>false</result>" \
      --processes "$FLOOD_PROCESSES" --duration "$((DURATION + 2))" | grep '^MAZE' >"$out.pass" &
  else
    MAZE_KIND=$kind MAZE_PATH="/${url#http://*/}" MAZE_SECRETS=$out.secret MAZE_EXPECT=$expect \
      "${ON_FLOOD_CPUS[@]}" timeout $((DURATION + 30)) wrk -t "$half" \
      -c "${FLOOD_CONNECTIONS:-$MIXED_CONNECTIONS}" -d "$((DURATION + 2))s" \
      --timeout 5s -s "$LUA" "$url" | grep '^MAZE' >"$out.pass" &
  fi
  local passes=$!
  sleep 1
  # The flood shares the load's address in the flood case (wrk binds no source address): one
  # answer ends the address's refusal streak, so that the load's new connections measure the
  # flood's cost rather than the address's pause (players of one NAT meet that pause until one
  # of them is answered).
  curl -sf "${5%/onetimepass2/}/information/maze/jp.xml" >/dev/null
  wrk_run "$half" "$MIXED_CONNECTIONS" list "$2" "$4" "<num>100</num>" >"$out.list" &
  local lists=$!
  wrk_run "$half" "$MIXED_CONNECTIONS" submit "$3" "$4" "<result>true</result>" >"$out.submit"
  wait "$lists" "$passes"
  curl -sf "${5%/onetimepass2/}/information/maze/jp.xml" >/dev/null  # for the cases after it
  report "$name: world daily list (c=$MIXED_CONNECTIONS)" "$(cat "$out.list")$(kept "$out.list0" "$out.list")"
  report "$name: score submission (c=$MIXED_CONNECTIONS)" "$(cat "$out.submit")$(kept "$out.submit0" "$out.submit")"
  report "$name: $what" "$(cat "$out.pass")"
}

# " kept=N%": the rate of the second MAZE line as a share of the first's.
kept() {  # before_file after_file
  awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^rps=/) { split($i, kv, "="); r[NR] = kv[2] } }
       END { if (r[1] > 0) printf " kept=%.0f%%", 100 * r[2] / r[1] }' "$1" "$2"
}

BIG=$WORK/big SMALL=$WORK/small
seed "$BIG" "$PLAYERS" "$PLAYS"
seed "$SMALL" 1000 10000

start_server "$BIG/maze.db"
B=http://127.0.0.1:$PORT

S=$BIG/secrets.txt F=$BIG/friend_secret.txt
# nginx serves the very bytes of a world daily list reply (100 rows).
mkdir -p "$WORK/www" "$WORK/nginx"
curl -sf -d "secret_id=$(head -n 1 "$S")&level=0" "$B/ranking/maze/list/world/daily/" \
  -o "$WORK/www/list.xml"
grep -q '<num>100</num>' "$WORK/www/list.xml" || { echo "no list reply to serve" >&2; exit 1; }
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
"${ON_SERVER_CPUS[@]}" nginx -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
PIDS+=($!)
for _ in $(seq 1 50); do curl -sf "http://127.0.0.1:$NPORT/list.xml" >/dev/null && break; sleep 0.1; done

echo "plays=$PLAYS players=$PLAYERS duration=${DURATION}s server_threads=$SERVER_THREADS nginx_workers=$SERVER_THREADS wrk_threads=$WRK_THREADS list_bytes=$(stat -c %s "$WORK/www/list.xml") load=$(cut -d' ' -f1-3 /proc/loadavg)${SERVER_CPUS:+ server_cpus=$SERVER_CPUS}${LOAD_CPUS:+ load_cpus=$LOAD_CPUS}${FLOOD_CPUS:+ flood_cpus=$FLOOD_CPUS}"
if want nginx; then
  line=$(wrk_run "$WRK_THREADS" "$CONNECTIONS" get "http://127.0.0.1:$NPORT/list.xml" "" "<num>100</num>")
  report "nginx static, list size (c=$CONNECTIONS)" "$line"
  NGINX_RPS=$(sed -n 's/.*rps=\([0-9]*\).*/\1/p' <<<"$line")
fi
load news "news document" get "$B/information/maze/jp.xml" "" "<info>"
load world "world daily list" list "$B/ranking/maze/list/world/daily/" "$S" "<num>100</num>"
load friend "friend daily list (50 friends)" list "$B/ranking/maze/list/friend/daily/" "$F" "<num>51</num>"
load flist "friend/list/ (50 friends)" list "$B/friend/list/" "$F" "<result>true</result>"
load submit "score submission" submit "$B/ranking/maze/regist/" "$S" "<result>true</result>"
mixed mixed "$B/ranking/maze/list/world/daily/" "$B/ranking/maze/regist/" "$S"
flood flood "$B/ranking/maze/list/world/daily/" "$B/ranking/maze/regist/" "$S" "$B/onetimepass2/"
flood flood-new "$B/ranking/maze/list/world/daily/" "$B/ranking/maze/regist/" "$S" "$B/onetimepass2/"
# 1,000 connections, against nginx at as many.
if want many && [ -n "$NGINX_RPS" ]; then
  line=$(wrk_run "$WRK_THREADS" 1000 get "http://127.0.0.1:$NPORT/list.xml" "" "<num>100</num>")
  report "nginx static, list size (c=1000)" "$line"
  NGINX_RPS_64=$NGINX_RPS
  NGINX_RPS=$(sed -n 's/.*rps=\([0-9]*\).*/\1/p' <<<"$line")
fi
load many "world daily list" list "$B/ranking/maze/list/world/daily/" "$S" "<num>100</num>" 1000
NGINX_RPS=${NGINX_RPS_64:-$NGINX_RPS}
stop_server

# The lists while another process holds the write lock for the whole run (sqlite3 inside a
# transaction): they answer from memory, so their p99 should stay where it was above. The
# players of the run are seen once beforehand, as the players of a running service are.
STALL_SECRETS=$WORK/stall-secrets.txt
head -n 1000 "$S" >"$STALL_SECRETS"
stall_lists() {  # label base_url
  local B=$2
  DURATION=2 wrk_run "$WRK_THREADS" "$CONNECTIONS" list "$B/ranking/maze/list/world/daily/" \
    "$STALL_SECRETS" "<num>100</num>" >/dev/null
  DURATION=2 wrk_run "$WRK_THREADS" "$CONNECTIONS" list "$B/friend/list/" "$F" \
    "<result>true</result>" >/dev/null
  stall_start
  load stall "$1: world daily list" list "$B/ranking/maze/list/world/daily/" "$STALL_SECRETS" "<num>100</num>"
  load stall "$1: friend/list/ (50 friends)" list "$B/friend/list/" "$F" "<result>true</result>"
  load stall "$1: news document" get "$B/information/maze/jp.xml" "" "<info>"
  stall_stop
}
if want stall; then
  start_server "$BIG/maze.db"
  stall_start() {
    { echo "BEGIN IMMEDIATE;"
      echo "INSERT INTO news(game, date, comment) VALUES('stall', '2000-01-01 00:00:00', '');"
      sleep $((3 * DURATION + 5))
      echo "ROLLBACK;"; } | sqlite3 "$BIG/maze.db" &
    STALL_PID=$!
    sleep 1
  }
  stall_stop() { kill "$STALL_PID" 2>/dev/null || true; wait "$STALL_PID" 2>/dev/null || true; }
  stall_lists "SQLite, write lock held elsewhere" "http://127.0.0.1:$PORT"
  stop_server
fi

if want small; then
  start_server "$SMALL/maze.db"
  B=http://127.0.0.1:$PORT
  echo "plays=10000 players=1000"
  load small "world daily list" list "$B/ranking/maze/list/world/daily/" "$SMALL/secrets.txt" "<num>100</num>"
  stop_server
fi

. "$ROOT/bench/server/run-load-pg.sh"

if [ ${#FAILED[@]} -gt 0 ]; then
  printf 'bad replies in: %s\n' "${FAILED[@]}" >&2
  exit 1
fi
