// Rounding half to even, as printf rounds its last digit and IEEE arithmetic its last bit in the
// default rounding mode: the formatter's rule, and the generator's double's.
#pragma once

#include <cstdint>

namespace formatting {

// q + rest / 2^k rounded to an integer, a rest of exactly half to even, for 0 < k < 64 and rest
// below 2^k: up when rest + 2^(k-1) - 1 + (q's parity) reaches 2^k. As arithmetic, with no branch
// on a coin toss.
constexpr std::uint64_t roundHalfEven(std::uint64_t q, std::uint64_t rest, int k)
{
    return q + ((rest + (std::uint64_t{1} << (k - 1)) - 1 + (q & 1)) >> k);
}

}  // namespace formatting
