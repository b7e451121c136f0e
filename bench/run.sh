#!/usr/bin/env bash
# Times client against the naive getchar/printf decoder (bench/naive.cpp) in pairs (bench/pairs.sh:
# the two in turn, the ratio taken pair by pair), as its users build and run it:
#   1. a generator's stream of about 100 MB (or the bytes given) into /dev/null, by client as the
#      preset builds it, as a plain Release build does, and as Debian's own flags do;
#   2. a stream of about 50 kB, what server sends without a count;
#   3. the 100 MB stream into a pipe read by cat, for both decoders.
# Each line of the summary is the median of the per-pair ratios, client over naive, with their
# range. PAIRS sets the count of pairs for the large stream (21); the small one takes five times
# as many.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/pairs.sh
bytes=${1:-100000000}
pairs=${PAIRS:-21}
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

echo "client over the naive decoder, medians of per-pair ratios:"
paired "100 MB into /dev/null, the preset's build:" "$pairs" \
  "build/default/client < $work/stream.bin > /dev/null" "$naive < $work/stream.bin > /dev/null"
paired "100 MB into /dev/null, a Release build:" "$pairs" \
  "build/bench-release/client < $work/stream.bin > /dev/null" "$naive < $work/stream.bin > /dev/null"
paired "100 MB into /dev/null, Debian's flags:" "$pairs" \
  "build/bench-debian/client < $work/stream.bin > /dev/null" "$naive < $work/stream.bin > /dev/null"
paired "50 kB into /dev/null, the preset's build:" "$((pairs * 5))" \
  "build/default/client < $work/small.bin > /dev/null" "$naive < $work/small.bin > /dev/null"
paired "100 MB into a pipe read by cat:" "$pairs" \
  "build/default/client < $work/stream.bin | cat > /dev/null" "$naive < $work/stream.bin | cat > /dev/null"
