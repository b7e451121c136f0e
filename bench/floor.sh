#!/usr/bin/env bash
# Times server against a program that makes exactly its write(2) calls (the same sizes to the
# same descriptors, nothing else), in pairs (bench/pairs.sh; PAIRS of them, 21): server N >
# /dev/null, the log in a scratch folder. A preload library fixes time(), so that every run of
# server is the same run. Needs strace and perl.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/pairs.sh
count=${1:-10000}
cmake --workflow --preset build > /dev/null
shim=$PWD/build/default/libclock.so
export FIXED_TIME=1766275200
server=$PWD/build/default/server
floor=$PWD/build/default/bench/writefloor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# write(1, ""..., 37)   = 37, one line per call, becomes "1 37".
calls() { sed -nE 's/^write\(([0-9]+), .*\) += ([0-9]+)$/\1 \2/p' "$1"; }
LD_PRELOAD=$shim strace -qq -s 0 -e trace=write -o server.trace "$server" "$count" > /dev/null
calls server.trace > calls
perl -ane 'print pack("l<l<", @F)' calls > calls.bin
strace -qq -s 0 -e trace=write -o floor.trace "$floor" calls.bin > /dev/null
# The same calls, or the comparison means nothing.
cmp calls <(calls floor.trace)
echo "$(wc -l < calls) write calls, $(awk '{ n += $2 } END { print n }' calls) bytes"
echo "server over the write floor, the median of per-pair ratios:"
paired "server $count:" "${PAIRS:-21}" "LD_PRELOAD=$shim $server $count > /dev/null" "$floor calls.bin > /dev/null"
