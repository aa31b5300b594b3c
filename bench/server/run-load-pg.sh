# PostgreSQL cases of run-load.sh (sourced by it; uses its helpers and settings): the same
# players and plays seeded into one PostgreSQL database of a private cluster, served by 1, 2 and
# 4 maze-server processes behind nginx (upstream with keep-alive), and, as the reference for
# the proxy hop, one SQLite process behind the same nginx. Then the same processes without the
# proxy, each under its own share of the wrk threads and connections (as several proxies, or
# a balancer in the kernel, would spread them): the sum of the rates, the worst p99.
# Env: PG_PROCESSES (default "1 2 4"), PG_THREADS (I/O threads per process; default
# SERVER_THREADS: they spend much of their time waiting for the database), PG_SYNC_COMMIT (the cluster's synchronous_commit;
# default off: like SQLite's --sync normal, a commit survives a crash of maze-server, and
# of PostgreSQL up to its last WAL flush), PG_SQLITE_PROXY (1: the SQLite reference; default 1),
# PG_DIRECT (1: the cases without the proxy; default 1), PG_SETTINGS (more settings of the
# cluster, as name=value words: "commit_delay=100 commit_siblings=4"; they come after the
# recommended ones of the README, PG_RECOMMENDED, which an empty value leaves out),
# PG_SUBMIT_CONNECTIONS (the connection counts of the submission cases, each run against every
# process count, so that each configuration is measured at a load that saturates it; default
# "256 512 1024"; a summary line gives each process count's best rate and its ratio to one
# process's), PG_DIAG (1: after each submission line, what PostgreSQL did meanwhile: WAL bytes
# per play, WAL flushes and their time, the sampled states of the processes' sessions). With
# "stall" in CASES, one process's
# lists while another session holds locks on every table, and while the cluster is stopped
# (SIGSTOP on the server and all its processes).
want pg || return 0
PG_PROCESSES=${PG_PROCESSES:-1 2 4}
PG_SYNC_COMMIT=${PG_SYNC_COMMIT:-off}
PG_SQLITE_PROXY=${PG_SQLITE_PROXY:-1}
# The settings that the README recommends for a deployment.
PG_RECOMMENDED=${PG_RECOMMENDED-shared_buffers=1GB wal_buffers=64MB max_wal_size=8GB checkpoint_timeout=30min wal_compression=lz4}
PG_SUBMIT_CONNECTIONS=${PG_SUBMIT_CONNECTIONS:-256 512 1024}
declare -A PG_BEST PG_BEST_AT
# The list and submission cases named in CASES, or all four when CASES names none of them.
PG_CASES=
for c in world friend flist submit; do want "$c" && PG_CASES+=" $c"; done
[ -n "$PG_CASES" ] || PG_CASES="world friend flist submit"
PG_CASES=" $PG_CASES "
PGSTATE=$WORK/pg-state
pg_cleanup() {
  "$ROOT/scripts/pg-cluster" stop "$PGSTATE" || true
  cleanup
}
trap pg_cleanup EXIT
pg_start() {
  # shellcheck disable=SC2086
  PGURL=$("$ROOT/scripts/pg-cluster" start "$PGSTATE" durable "synchronous_commit=$PG_SYNC_COMMIT" \
    max_connections=400 $PG_RECOMMENDED ${PG_DIAG:+track_wal_io_timing=on} ${PG_SETTINGS:-})
  DBURL=${PGURL%/postgres}/maze_load
}
# With KEEP, the seeded cluster is saved once and every later run starts from a copy of it.
PG_SEEDED=${KEEP:+$WORK/pg-seeded}
PG_SEEDED_AS="$PLAYERS players, $PLAYS plays"
if [ -n "$PG_SEEDED" ] && [ "$(cat "$WORK/pg/seeded" 2>/dev/null)" = "$PG_SEEDED_AS" ]; then
  PG_CLUSTER_FROM=$PG_SEEDED pg_start
else
  pg_start
  psql -q "$PGURL" -c "CREATE DATABASE maze_load"
  mkdir -p "$WORK/pg"
  echo "seeding PostgreSQL: $PLAYERS players, $PLAYS plays" >&2
  "$SEED" "$DBURL" "$WORK/pg" "$PLAYERS" "$PLAYS" 50 >&2
  psql -q "$DBURL" -c "VACUUM ANALYZE"
  if [ -n "$PG_SEEDED" ]; then
    "$ROOT/scripts/pg-cluster" save "$PGSTATE" "$PG_SEEDED"
    echo "$PG_SEEDED_AS" >"$WORK/pg/seeded"
    PG_CLUSTER_FROM=$PG_SEEDED pg_start
  fi
fi

PROXY_PIDS=()
# Idle connections to the processes that each nginx worker keeps: enough for the most
# connections of a case, so that nginx does not open and close connections to them under load.
PROXY_KEEPALIVE=$(for c in 64 $CONNECTIONS $PG_SUBMIT_CONNECTIONS; do echo "$c"; done | sort -n | tail -n 1)
start_proxied() {  # db processes threads -> sets PPORT
  local db=$1 n=$2 threads=$3 upstreams="" i
  PROXY_PIDS=()
  for i in $(seq 1 "$n"); do
    start_server "$db" --threads "$threads" --max-connections-per-address 0
    PROXY_PIDS+=("$SERVER_PID")
    upstreams+="    server 127.0.0.1:$PORT;"$'\n'
  done
  PPORT=$(free_port)
  mkdir -p "$WORK/proxy"
  cat >"$WORK/proxy/nginx.conf" <<CONF
worker_processes $SERVER_THREADS;
pid $WORK/proxy/nginx.pid;
error_log $WORK/proxy/error.log;
daemon off;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $WORK/proxy; proxy_temp_path $WORK/proxy; fastcgi_temp_path $WORK/proxy;
  uwsgi_temp_path $WORK/proxy; scgi_temp_path $WORK/proxy;
  keepalive_requests 1000000;
  upstream maze {
$upstreams    keepalive $PROXY_KEEPALIVE;
    keepalive_requests 1000000;
  }
  server {
    listen 127.0.0.1:$PPORT;
    location / {
      proxy_pass http://maze;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}
CONF
  nginx -c "$WORK/proxy/nginx.conf" -e "$WORK/proxy/error.log" &
  PROXY_PIDS+=($!)
  PIDS+=($!)
  for _ in $(seq 1 50); do
    curl -sf -X POST "http://127.0.0.1:$PPORT/information/maze/jp.xml" >/dev/null && break
    sleep 0.1
  done
}

stop_proxied() {
  local p
  for p in "${PROXY_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PROXY_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
}

proxied_cases() {  # label db processes
  local label=$1 db=$2 n=$3 threads
  threads=${PG_THREADS:-$SERVER_THREADS}
  start_proxied "$db" "$n" "$threads"
  local P=http://127.0.0.1:$PPORT S=$4 F=$5
  echo "$label: $n process(es) x $threads threads behind nginx"
  CASES=$PG_CASES load world "  world daily list" list "$P/ranking/maze/list/world/daily/" "$S" "<num>100</num>"
  CASES=$PG_CASES load friend "  friend daily list (50 friends)" list "$P/ranking/maze/list/friend/daily/" "$F" "<num>51</num>"
  CASES=$PG_CASES load flist "  friend/list/ (50 friends)" list "$P/friend/list/" "$F" "<result>true</result>"
  for c in $PG_SUBMIT_CONNECTIONS; do
    LAST_RPS=
    pg_diag_start
    CASES=$PG_CASES load submit "  score submission" submit "$P/ranking/maze/regist/" "$S" "<result>true</result>" "$c"
    pg_diag_stop
    note_best "$label behind nginx" "$n" "$c"
  done
  stop_proxied
}

# PG_DIAG: the WAL position and the play count before a case, and its sessions' states sampled
# 20 times a second while it runs.
pg_diag_start() {
  [ "${PG_DIAG:-}" = 1 ] && [[ "$PG_CASES" == *" submit "* ]] || return 0
  psql -qAt "$DBURL" -c "SELECT pg_stat_reset_shared('wal')" >/dev/null
  DIAG_LSN=$(psql -qAt "$DBURL" -c "SELECT pg_current_wal_lsn()")
  DIAG_PLAYS=$(psql -qAt "$DBURL" -c "SELECT count(*) FROM play")
  : >"$WORK/diag.waits"
  (
    end=$((SECONDS + DURATION))
    while [ $SECONDS -lt $end ]; do
      psql -qAt "$DBURL" -c "SELECT coalesce(wait_event_type || ':' || wait_event, 'CPU')
        FROM pg_stat_activity WHERE application_name = 'maze-server' AND state = 'active'"
      sleep 0.05
    done >>"$WORK/diag.waits"
  ) &
  DIAG_PID=$!
}
pg_diag_stop() {
  [ "${PG_DIAG:-}" = 1 ] && [[ "$PG_CASES" == *" submit "* ]] || return 0
  wait "$DIAG_PID" 2>/dev/null || true
  local plays wal flushes
  plays=$(psql -qAt "$DBURL" -c "SELECT count(*) - $DIAG_PLAYS FROM play")
  wal=$(psql -qAt "$DBURL" -c "SELECT pg_wal_lsn_diff(pg_current_wal_lsn(), '$DIAG_LSN')")
  flushes=$(psql -qAt "$DBURL" -c "SELECT wal_sync || ' flush_ms=' || round(wal_sync_time::numeric) || ' full_pages=' || wal_fpi FROM pg_stat_wal")
  echo "    postgresql: plays=$plays wal_per_play=$(awk -v w="$wal" -v p="$plays" 'BEGIN { printf "%.0f", (p > 0 ? w / p : 0) }')B flushes=$flushes states:$(sort "$WORK/diag.waits" | uniq -c | sort -rn | head -n 5 | awk -v t="$(wc -l <"$WORK/diag.waits")" '{ printf " %s=%.0f%%", $2, 100 * $1 / t }')"
}

# The submission rate of the last report line, kept as the best of its configuration.
LAST_RPS=
note_best() {  # configuration processes connections
  local key="$1|$2"
  if [ -n "$LAST_RPS" ] && [ "$LAST_RPS" -gt "${PG_BEST[$key]:-0}" ]; then
    PG_BEST[$key]=$LAST_RPS
    PG_BEST_AT[$key]=$3
  fi
}

# The same case against each process at once; one line of sums (the worst p50 and p99).
direct_load() {  # case label kind path secrets expect [connections]
  [[ "$PG_CASES" == *" $1 "* ]] || return 0
  local n=${#DIRECT_PORTS[@]} out=$WORK/direct-$RANDOM i=0 p runs=()
  local threads=$(((WRK_THREADS + n - 1) / n)) conns=$(((${7:-$CONNECTIONS} + n - 1) / n))
  for p in "${DIRECT_PORTS[@]}"; do
    wrk_run "$threads" "$conns" "$3" "http://127.0.0.1:$p$4" "$5" "$6" >"$out.$i" &
    runs+=($!)
    i=$((i + 1))
  done
  wait "${runs[@]}"
  report "$2 (c=$((conns * n)))" "$(cat "$out".* | awk '
    { for (i = 2; i <= NF; i++) { split($i, kv, "="); k[i] = kv[1]
        if (kv[1] ~ /_ms$/) { if (kv[2] > v[i]) v[i] = kv[2] } else v[i] += kv[2] } }
    END { printf "MAZE"; for (i = 2; i in k; i++) printf " %s=%s", k[i], v[i]; print "" }')"
}

direct_cases() {  # db processes secrets friend_secret
  local db=$1 n=$2 S=$3 F=$4 threads i
  threads=${PG_THREADS:-$SERVER_THREADS}
  DIRECT_PORTS=() PROXY_PIDS=()
  for i in $(seq 1 "$n"); do
    start_server "$db" --threads "$threads" --max-connections-per-address 0
    PROXY_PIDS+=("$SERVER_PID")
    DIRECT_PORTS+=("$PORT")
  done
  echo "PostgreSQL: $n process(es) x $threads threads, each under its share of the load"
  direct_load world "  world daily list" list /ranking/maze/list/world/daily/ "$S" "<num>100</num>"
  direct_load friend "  friend daily list (50 friends)" list /ranking/maze/list/friend/daily/ "$F" "<num>51</num>"
  direct_load flist "  friend/list/ (50 friends)" list /friend/list/ "$F" "<result>true</result>"
  for c in $PG_SUBMIT_CONNECTIONS; do
    LAST_RPS=
    pg_diag_start
    direct_load submit "  score submission" submit /ranking/maze/regist/ "$S" "<result>true</result>" "$c"
    pg_diag_stop
    note_best "PostgreSQL without the proxy" "$n" "$c"
  done
  stop_proxied
}

echo "PostgreSQL 15 (synchronous_commit=$PG_SYNC_COMMIT), nginx proxy workers=$SERVER_THREADS"
if [ "$PG_SQLITE_PROXY" = 1 ] && [ -f "$BIG/maze.db" ]; then
  proxied_cases "SQLite" "$BIG/maze.db" 1 "$BIG/secrets.txt" "$BIG/friend_secret.txt"
fi
for n in $PG_PROCESSES; do
  proxied_cases "PostgreSQL" "$DBURL" "$n" "$WORK/pg/secrets.txt" "$WORK/pg/friend_secret.txt"
done
if [ "${PG_DIRECT:-1}" = 1 ]; then
  for n in $PG_PROCESSES; do
    direct_cases "$DBURL" "$n" "$WORK/pg/secrets.txt" "$WORK/pg/friend_secret.txt"
  done
fi
# Each configuration's best submission rate over the connection counts, beside one process's.
if [[ "$PG_CASES" == *" submit "* ]]; then
  for conf in "PostgreSQL behind nginx" "PostgreSQL without the proxy"; do
    line="" one=${PG_BEST["$conf|1"]:-}
    for n in $PG_PROCESSES; do
      best=${PG_BEST["$conf|$n"]:-}
      [ -n "$best" ] || continue
      line+=" $n=${best}@c${PG_BEST_AT["$conf|$n"]}"
      [ -z "$one" ] || line+=$(awk -v a="$best" -v b="$one" 'BEGIN { printf "(%.2fx)", a / b }')
    done
    [ -z "$line" ] || echo "capacity, $conf, score submissions per second by processes:$line load=$(cut -d' ' -f1-3 /proc/loadavg)"
  done
fi

if want stall; then
  start_server "$DBURL" --threads "${PG_THREADS:-$SERVER_THREADS}"
  S=$WORK/pg/secrets.txt F=$WORK/pg/friend_secret.txt
  head -n 1000 "$S" >"$STALL_SECRETS"
  stall_start() {
    { echo "BEGIN; LOCK TABLE account, transfer, hit, friend, play, best, notification, news IN EXCLUSIVE MODE;"
      sleep $((3 * DURATION + 5))
      echo "ROLLBACK;"; } | psql -q "$DBURL" &
    STALL_PID=$!
    sleep 1
  }
  stall_stop() { kill "$STALL_PID" 2>/dev/null || true; wait "$STALL_PID" 2>/dev/null || true; }
  stall_lists "PostgreSQL, tables locked elsewhere" "http://127.0.0.1:$PORT"
  PGDATA_DIR=$(cat "$PGSTATE/datadir")/db
  stall_start() {
    local master
    master=$(head -n 1 "$PGDATA_DIR/postmaster.pid")
    FROZEN=("$master" $(pgrep -P "$master"))
    kill -STOP "${FROZEN[@]}"
  }
  stall_stop() { kill -CONT "${FROZEN[@]}"; }
  stall_lists "PostgreSQL, database stopped (SIGSTOP)" "http://127.0.0.1:$PORT"
  stop_server
fi
