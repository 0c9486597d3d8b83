#!/usr/bin/env bash
# Installs what is missing, builds, and starts Paperwren.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PAPERWREN_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
exec "$build/paperwren"
