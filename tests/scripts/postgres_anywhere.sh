#!/usr/bin/env bash
# The throwaway PostgreSQL server starts from a folder only its owner may enter (a checkout in a
# home of mode 0700, or in a mktemp -d folder), answers on its address, and leaves nothing behind.
set -euo pipefail
script="${1:?path of scripts/test-postgres.sh}"
top="$(mktemp -d)"
trap 'rm -rf "$top"' EXIT
chmod 0700 "$top"
dir="$top/build/postgres"
"$script" start "$dir"
url="$(cat "$dir/url")"
# As root the cluster lives in a folder of its own, named here; else inside DIR.
cluster="$dir"
[[ -f "$dir/cluster" ]] && cluster="$(cat "$dir/cluster")"
answer="$(psql "$url" -tAc 'select 6 * 7')"
[[ "$answer" == 42 ]] || { echo "the server answered '$answer'" >&2; exit 1; }
"$script" stop "$dir"
[[ ! -e "$dir" ]] || { echo "$dir is still there" >&2; exit 1; }
[[ ! -e "$cluster" ]] || { echo "the cluster folder $cluster was left" >&2; exit 1; }
if psql "$url" -tAc 'select 1' >/dev/null 2>&1; then echo "the server still answers" >&2; exit 1; fi
echo "ok"
