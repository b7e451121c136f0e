#!/usr/bin/env bash
# libFuzzer campaigns from the committed corpora: fuzz/run.sh [seconds] [jobs] [target...], the
# targets decode and format by default, each for the given seconds. New inputs go to a scratch
# folder; a crash is written to fuzz/<target>/regressions/ so that the replay tests keep it.
# Needs clang and the fuzzer runtime of its version: `.ci/run fuzz` installs both.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-1}
shift $(($# > 2 ? 2 : $#))
targets=(decode format)
[ $# -gt 0 ] && targets=("$@")
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz > /dev/null
fork=()
[ "$jobs" -gt 1 ] && fork=(-fork="$jobs")
for target in "${targets[@]}"; do
  scratch=$(mktemp -d)
  cp "fuzz/$target/corpus/"* "$scratch/"
  dict=()
  [ -f "fuzz/$target/stream.dict" ] && dict=(-dict="fuzz/$target/stream.dict")
  echo "== $target"
  "build/fuzz/fuzz/${target}_fuzz" "$scratch" "${dict[@]}" -max_total_time="$seconds" -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="fuzz/$target/regressions/" "${fork[@]}"
  rm -rf "$scratch"
done
