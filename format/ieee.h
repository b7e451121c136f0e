// A double's 64 bits as IEEE 754 lays them out, named once for the formatter and the generator.
#pragma once

#include <cstdint>

namespace formatting {

// The sign, 11 bits of biased exponent, 52 bits of fraction below the significand's hidden
// leading one.
constexpr int fractionBits = 52;
constexpr int exponentBits = 11;
constexpr int exponentBias = 1023;
constexpr std::uint64_t hiddenBit = std::uint64_t{1} << fractionBits;
constexpr std::uint64_t signBit = std::uint64_t{1} << (exponentBits + fractionBits);
static_assert(1 + exponentBits + fractionBits == 64, "a sign, an exponent and a fraction fill 64 bits");

}  // namespace formatting
