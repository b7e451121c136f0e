#!/usr/bin/env bash
# Times client against the naive getchar/printf decoder (bench/naive.cpp), side by side in
# hyperfine runs (Debian package hyperfine), as its users build and run it:
#   1. a generator-like stream of about 100 MB (or the bytes given) into /dev/null, by client as
#      the preset builds it, as a plain Release build does, and as Debian's own flags do;
#   2. a stream of about 50 kB, what server sends without a count;
#   3. the 100 MB stream into a pipe read by cat, for both decoders.
# Each line of the summary is the ratio of the medians, client over naive.
set -euo pipefail
cd "$(dirname "$0")/.."
bytes=${1:-100000000}
runs=${RUNS:-10}
cmake --workflow --preset build > /dev/null
cmake -S . -B build/bench-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build/bench-release --target client > /dev/null
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B build/bench-debian -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF \
  -DBUILD_TESTING=OFF > /dev/null
cmake --build build/bench-debian --target client > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/default/bench/makestream "$bytes" > "$work/stream.bin"
build/default/bench/makestream 50000 > "$work/small.bin"
naive=build/default/bench/naive_client
# Same output, byte for byte, or the comparison means nothing.
for client in build/default/client build/bench-release/client build/bench-debian/client; do
  cmp <("$client" < "$work/stream.bin") <("$naive" < "$work/stream.bin")
done
cmp <(build/default/client < "$work/small.bin") <("$naive" < "$work/small.bin")

# The medians of one hyperfine run, in the order of its commands.
medians() { grep -o '"median": *[0-9.e-]*' "$1" | awk -F: '{ print $2 }'; }
ratio() { awk -v a="$1" -v b="$2" -v what="$3" 'BEGIN { printf "%-44s %.3f of the naive time (%.4f s against %.4f s)\n", what, a / b, a, b }'; }

hyperfine --warmup 2 --runs "$runs" --export-json "$work/null.json" \
  "$naive < $work/stream.bin > /dev/null" \
  "build/default/client < $work/stream.bin > /dev/null" \
  "build/bench-release/client < $work/stream.bin > /dev/null" \
  "build/bench-debian/client < $work/stream.bin > /dev/null"
hyperfine --warmup 20 --runs "$((runs * 20))" --export-json "$work/small.json" \
  "$naive < $work/small.bin > /dev/null" "build/default/client < $work/small.bin > /dev/null"
hyperfine --warmup 2 --runs "$runs" --export-json "$work/pipe.json" \
  "$naive < $work/stream.bin | cat > /dev/null" \
  "build/default/client < $work/stream.bin | cat > /dev/null"

# The shared machines are noisy: the medians' ratios are the figures to quote.
mapfile -t null < <(medians "$work/null.json")
mapfile -t small < <(medians "$work/small.json")
mapfile -t pipe < <(medians "$work/pipe.json")
echo
ratio "${null[1]}" "${null[0]}" "100 MB into /dev/null, the preset's build:"
ratio "${null[2]}" "${null[0]}" "100 MB into /dev/null, a Release build:"
ratio "${null[3]}" "${null[0]}" "100 MB into /dev/null, Debian's flags:"
ratio "${small[1]}" "${small[0]}" "50 kB into /dev/null, the preset's build:"
ratio "${pipe[1]}" "${pipe[0]}" "100 MB into a pipe read by cat:"
