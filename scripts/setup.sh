#!/usr/bin/env bash
# Shared set-up for play.sh, test.sh and CI: install what is missing, configure once, build
# incrementally. Usage: scripts/setup.sh [preset] [extra package list files...]
# SHORTSTUD_TARGETS, when set, names the only targets to build (play.sh builds just the game).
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
  # Another install may hold the package manager's lock: wait for it (up to ten minutes)
  # rather than fail.
  apt_get() {
    local tries=0 out
    while true; do
      if out="$("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get \
        -o DPkg::Lock::Timeout=600 "$@" 2>&1)"; then
        [[ -n "$out" ]] && printf '%s\n' "$out"
        return 0
      fi
      if [[ "$out" == *"lock"* ]] && ((tries++ < 60)); then
        echo "Waiting for another package install to finish..."
        sleep 10
        continue
      fi
      printf '%s\n' "$out" >&2
      return 1
    done
  }
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build/$preset"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake --preset "$preset" -S "$root" >/dev/null
fi
targets=()
for t in ${SHORTSTUD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
