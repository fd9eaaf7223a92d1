#!/usr/bin/env bash
# Shared set-up for play.sh, test.sh and CI: install what is missing, configure once, build
# incrementally. Usage: scripts/setup.sh [preset] [extra package list files...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-default}"
shift || true

lists=("$root/scripts/packages.txt" "$@")
missing=()
for list in "${lists[@]}"; do
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
  done <"$list"
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [[ "$(id -u)" != 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build/$preset"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake --preset "$preset" -S "$root" >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
