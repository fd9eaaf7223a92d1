#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Usage: ./test.sh [preset]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
preset="${1:-default}"
"$root/scripts/setup.sh" "$preset"
ctest --preset "$preset" -j"$(nproc)"
