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
"$op" thumbnails "$corpus/forms.pdf" 0.18 auto
"$op" limits "$corpus/many_pages.pdf"
"$op" snapshot "$corpus/images.pdf" "$scratch/undo_001.pdf"
cmp "$corpus/images.pdf" "$scratch/undo_001.pdf"
echo "smoke run done"
