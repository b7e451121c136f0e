#!/usr/bin/env bash
# Times client against the naive getchar/printf decoder, side by side in one hyperfine run, on a
# generator-like stream of about 100 MB (or the bytes given), output to /dev/null. Needs hyperfine.
set -euo pipefail
cd "$(dirname "$0")/.."
bytes=${1:-100000000}
cmake --workflow --preset build > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/default/bench/makestream "$bytes" > "$work/stream.bin"
# Same output, byte for byte, or the comparison means nothing.
cmp <(build/default/client < "$work/stream.bin") <(build/default/bench/naive_client < "$work/stream.bin")
hyperfine --warmup 2 --runs "${RUNS:-10}" --export-json "$work/times.json" \
  "build/default/bench/naive_client < $work/stream.bin" \
  "build/default/client < $work/stream.bin"
# The shared machines are noisy: the medians' ratio is the figure to quote.
grep -o '"median": *[0-9.e-]*' "$work/times.json" | awk -F: '{ m[NR] = $2 }
  END { printf "median naive %.3f s, client %.3f s: client takes %.3f of the time (%.1f times faster)\n", m[1], m[2], m[2] / m[1], m[1] / m[2] }'
