#!/usr/bin/env bash
# A libFuzzer campaign on the decoder from the committed corpus: fuzz/run.sh [seconds] [jobs].
# New inputs go to a scratch folder; a crash is written to fuzz/regressions/ so that the replay
# test keeps it. Needs clang and its fuzzer runtime (Debian clang, libclang-rt-14-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-1}
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz > /dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp fuzz/corpus/* "$scratch/"
fork=()
[ "$jobs" -gt 1 ] && fork=(-fork="$jobs")
build/fuzz/fuzz/decode_fuzz "$scratch" -dict=fuzz/stream.dict -max_total_time="$seconds" \
  -max_len=4096 -print_final_stats=1 -artifact_prefix=fuzz/regressions/ "${fork[@]}"
