#!/usr/bin/env bash
# Fails when a C++ source differs from the project's clang-format style (.clang-format).
# Reformat with: clang-format -i $(git ls-files '*.cpp' '*.hpp')
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
else
  mapfile -t files < <(find app backend security platform tests bench fuzz -name '*.cpp' -o -name '*.hpp')
fi
clang-format --dry-run --Werror "${files[@]}"
