#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them within one time budget (seconds, default
# 240), shared out evenly between the targets.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
budget="${1:-240}"
list="$(mktemp)"
printf 'clang\nlibclang-rt-14-dev\n' >"$list"
SHORTSTUD_TARGETS=fuzz_targets "$root/scripts/setup.sh" fuzz "$list"
rm -f "$list"
shopt -s nullglob
targets=("$root"/build/fuzz/fuzz/*_fuzz)
((${#targets[@]})) || { echo "no fuzz targets were built" >&2; exit 1; }
seconds=$((budget / ${#targets[@]}))
((seconds > 0)) || seconds=1
for target in "${targets[@]}"; do
  corpus="$root/build/fuzz/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  seeds="$root/fuzz/seeds/$(basename "$target")"
  dirs=("$corpus")
  [[ -d "$seeds" ]] && dirs+=("$seeds")
  echo "fuzzing $(basename "$target") for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=1 "${dirs[@]}" 2>&1 | tail -n 3
done
