#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; window tests run on a private Xvfb display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PAPERWREN_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" -DPAPERWREN_WERROR=ON "$@"
cd "$build"
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
