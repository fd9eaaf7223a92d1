#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests: scripts/test-postgres.sh start|stop DIR.
# start makes a fresh cluster in DIR on a free loopback port and writes its connection address
# to DIR/url; stop shuts it down and removes DIR. As root the server runs as the postgres user.
set -euo pipefail
action="${1:?start or stop}"
dir="${2:?folder}"

bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
if [[ -z "$bin" || ! -x "$bin/initdb" || ! -x "$bin/pg_ctl" ]]; then
  echo "PostgreSQL is not installed (no initdb and pg_ctl under /usr/lib/postgresql/*/bin);" \
    "scripts/setup.sh installs the postgresql package" >&2
  exit 1
fi

as_owner() {
  if [[ "$(id -u)" == 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "$action" in
  start)
    if [[ -f "$dir/data/postmaster.pid" ]]; then as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true; fi
    rm -rf "$dir"
    mkdir -p "$dir"
    [[ "$(id -u)" == 0 ]] && chown postgres "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U shortstud -A trust -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # A free port: the OS picks one for a socket closed at once (or a random one without
    # Python); another process may take it first, so a failed start tries again.
    started=""
    for attempt in 1 2 3 4 5; do
      port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
        echo $((20000 + RANDOM % 40000)))"
      # fsync off: a test cluster has nothing to keep across a crash.
      if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-h 127.0.0.1 -p $port -k $dir -F -c max_connections=200" start >/dev/null; then
        started=1
        break
      fi
    done
    [[ -n "$started" ]] || { cat "$dir/server.log" >&2; exit 1; }
    echo "postgresql://shortstud@127.0.0.1:$port/postgres" >"$dir/url"
    echo "PostgreSQL test server on port $port"
    ;;
  stop)
    if [[ -d "$dir/data" ]]; then as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true; fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
