#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests: scripts/test-postgres.sh start|stop DIR.
# start makes a fresh cluster in DIR on a free loopback port and writes its connection address
# to DIR/url; stop shuts it down and removes DIR. As root the server runs as the postgres user, in
# a folder of its own under the temporary folder (named in DIR/cluster): the postgres user may not
# be able to enter DIR's parents (a checkout in a home of mode 0700 or a mktemp -d folder).
set -euo pipefail
action="${1:?start or stop}"
dir="${2:?folder}"

# SHORTSTUD_POSTGRES_BIN names another folder of PostgreSQL programs.
bin="${SHORTSTUD_POSTGRES_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)}"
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

# Stops the cluster a previous start left (if any) and removes it and DIR.
stop_cluster() {
  local cluster="$dir"
  [[ -f "$dir/cluster" ]] && cluster="$(cat "$dir/cluster")"
  if [[ -f "$cluster/data/postmaster.pid" ]]; then
    as_owner "$bin/pg_ctl" -D "$cluster/data" -m fast -w stop >/dev/null 2>&1 ||
      as_owner "$bin/pg_ctl" -D "$cluster/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  # Only a folder this script made: DIR/cluster is ours, but check its name before removing it.
  [[ "$cluster" != "$dir" && "$(basename "$cluster")" == shortstud-postgres.* ]] && rm -rf "$cluster"
  rm -rf "$dir"
}

case "$action" in
  start)
    stop_cluster
    mkdir -p "$dir"
    cluster="$dir"
    if [[ "$(id -u)" == 0 ]]; then
      cluster="$(mktemp -d "${TMPDIR:-/tmp}/shortstud-postgres.XXXXXX")"
      chown postgres "$cluster"
      echo "$cluster" >"$dir/cluster"
    fi
    as_owner "$bin/initdb" -D "$cluster/data" -U shortstud -A trust -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # A free port: the OS picks one for a socket closed at once (or a random one without
    # Python); another process may take it first, so a failed start tries again.
    started=""
    for attempt in 1 2 3 4 5; do
      port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
        echo $((20000 + RANDOM % 40000)))"
      # fsync off: a test cluster has nothing to keep across a crash.
      if as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
        -o "-h 127.0.0.1 -p $port -k $cluster -F -c max_connections=200" start >/dev/null; then
        started=1
        break
      fi
    done
    [[ -n "$started" ]] || { cat "$cluster/server.log" >&2; exit 1; }
    echo "postgresql://shortstud@127.0.0.1:$port/postgres" >"$dir/url"
    echo "PostgreSQL test server on port $port"
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
