#!/usr/bin/env bash
# Rewrites the golden simulate run that tests/app compares line by line. Only run it when a change
# to how the table plays is intended, and say so in the commit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" default
"$root/build/default/src/app/shortstud" simulate --seed 7 --games 300 | head -n 300 \
  >"$root/tests/app/golden/simulate_seed7_300.txt"
