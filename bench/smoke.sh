#!/usr/bin/env bash
# Runs the benchmark suite once per benchmark on the tiny corpus, and the driver once per
# operation, so that both keep working. Nothing here looks at a timing.
set -euo pipefail
bin=$1
corpus=$2
"$bin/paperwren_corpus" "$corpus" --small >/dev/null
PAPERWREN_BENCH_CORPUS=$corpus "$bin/paperwren_bench" --smoke --benchmark_format=console >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
op=$bin/paperwren_op
"$op" open "$corpus/text.pdf"
"$op" render "$corpus/text.pdf" 1 2.0
"$op" thumbnails "$corpus/forms.pdf" auto
"$op" limits "$corpus/many_pages.pdf"
"$op" snapshot "$corpus/images.pdf" "$scratch/undo_001.pdf"
cmp "$corpus/images.pdf" "$scratch/undo_001.pdf"
work=$scratch/work.pdf
for edit in "add-text 1 72 72 Approved" "text-box 1 72 72 10" "rotate 1 90" "delete 1" \
            "redact 1 72 72 300 120" "sanitize"; do
  cp "$corpus/text.pdf" "$work"
  read -ra words <<<"$edit"
  "$op" "${words[0]}" "$work" "${words[@]:1}"
done
"$op" encrypt "$corpus/text.pdf" "$scratch/protected.pdf" secret
for edit in "fill-field field_1 Filled" "fill-form"; do
  cp "$corpus/forms.pdf" "$work"
  read -ra words <<<"$edit"
  "$op" "${words[0]}" "$work" "${words[@]:1}"
done
# The window's driver needs a display; the test suite runs on one.
if [[ -n ${DISPLAY:-} ]]; then
  "$bin/paperwren_window_op" open "$corpus/text.pdf" >/dev/null
  "$bin/paperwren_window_op" redact "$corpus/text.pdf" 0 72 72 300 120 >/dev/null
fi
echo "smoke run done"
