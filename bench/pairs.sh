# Paired timing, sourced by the benchmarks: two commands run one after the other, pair by pair,
# each first in every other pair, and the ratio taken within each pair, so that a machine whose
# speed drifts (a shared one) moves both times of a pair alike. The clock is bash's own
# EPOCHREALTIME (microseconds), read without starting a process.

# The microseconds that one run of the command takes, run by this shell.
elapsed() {
  local start=${EPOCHREALTIME/[.,]/}
  eval "$1"
  local end=${EPOCHREALTIME/[.,]/}
  echo $((end - start))
}

# paired WHAT PAIRS A B: after two warm-up pairs, PAIRS pairs of A and B; prints the median of the
# per-pair ratios A / B, their range and the count of pairs, and the median times.
paired() {
  local what=$1 pairs=$2 a=$3 b=$4 i ta tb
  for i in 1 2; do eval "$a"; eval "$b"; done
  for ((i = 1; i <= pairs; i++)); do
    if ((i % 2)); then
      ta=$(elapsed "$a"); tb=$(elapsed "$b")
    else
      tb=$(elapsed "$b"); ta=$(elapsed "$a")
    fi
    echo "$ta $tb"
  done > "$work/pairs"
  # Ratios in order, then times: the middle one of each (the mean of the two middle ones when
  # the count is even).
  local ratios as bs
  ratios=$(awk '{ printf "%.6f\n", $1 / $2 }' "$work/pairs" | sort -g)
  as=$(awk '{ print $1 }' "$work/pairs" | sort -g)
  bs=$(awk '{ print $2 }' "$work/pairs" | sort -g)
  median() { awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
  printf '%-46s %.3f (%d pairs, from %.3f to %.3f; medians %.4f s and %.4f s)\n' "$what" \
    "$(median <<< "$ratios")" "$pairs" "$(head -n 1 <<< "$ratios")" "$(tail -n 1 <<< "$ratios")" \
    "$(median <<< "$as" | awk '{ print $1 / 1e6 }')" "$(median <<< "$bs" | awk '{ print $1 / 1e6 }')"
}
