#!/usr/bin/env bash
# Installs what is missing, builds, and starts Short Stud in its window. Arguments go to the game
# (for example `./play.sh simulate --games 20` on a machine without a display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Only the game itself is built here; ./test.sh builds the tests and benchmarks.
SHORTSTUD_TARGETS=shortstud "$root/scripts/setup.sh" default
exec "$root/build/default/src/app/shortstud" "$@"
