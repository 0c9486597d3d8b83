#!/usr/bin/env bash
# Builds the core tests with AddressSanitizer and runs those that read documents through the
# renderer and the engine under LeakSanitizer (build-asan/, or $PAPERWREN_ASAN_BUILD_DIR): a
# document must free everything it loaded, its pages included. Any leak fails the run.
# Usage: scripts/leak_check.sh [ctest -R pattern]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PAPERWREN_ASAN_BUILD_DIR:-$root/build-asan}
pattern=${1:-Renderer|PageMap|PageSizes|ValidFile|ImageFilter|PDFBackend|EditSession|SecureRedaction|Hostile|BrokenFile}
"$root/scripts/setup.sh"
# Without warnings as errors: under the sanitizer GCC 12 reports <regex> internals as maybe
# uninitialized.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAPERWREN_SANITIZE=ON \
      -DPAPERWREN_WERROR=OFF >/dev/null
cmake --build "$build" --target paperwren_tests
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -R "$pattern"
