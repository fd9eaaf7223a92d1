#!/usr/bin/env bash
# Installs what is missing, builds, and starts Short Stud. Arguments go to the game.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh" default
game="$root/build/default/src/app/shortstud"
if [[ $# -eq 0 ]]; then
  # No window yet: play a single-player table headless.
  exec "$game" simulate --games 50
fi
exec "$game" "$@"
