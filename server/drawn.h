// The generator's double from its two draws, whole + fraction / 32767.0, with the bits that IEEE
// double arithmetic gives it on every host.
#pragma once

#include <bit>
#include <cstdint>

#include "format/ieee.h"
#include "format/rounding.h"

// The quotient fraction / 32767.0 rounded to a double, then the sum whole + quotient rounded to a
// double, each to nearest, ties to even: what a host that computes in double precision makes of
// the expression. Worked out in integers, because not every host computes so: 32-bit x86 keeps
// both results in the x87 unit's 64-bit significand and rounds them to a double only at the end,
// which gives 109,144 of the 327,680,000 values another last bit. No flag mends that for every
// compiler and every build (gcc's -mpc64 is unknown to clang; SSE2 is beyond the i386 baseline).
//
// For 0 < f < 32767 the quotient's binary expansion is f's fifteen bits repeated for ever, as
// f / (2^15 - 1) = f * (2^-15 + 2^-30 + ...). Its 53 bits from the leading one are that pattern,
// rotated so that the leading one comes first; the bit after them rounds, and is never a tie,
// since ones follow without end. The sum with whole, below 2^14, stays below the next power of two
// above whole, so its precision is whole's: one rounding of the quotient's low bits gives it.
// whole is 0 to 9999 and fraction 0 to 32767.
constexpr int fractionDivisor = 32767;  // turns a draw into a fraction, 0 to 1
static_assert(fractionDivisor == (1 << 15) - 1, "the quotient's expansion repeats the draw's fifteen bits");

constexpr double drawnDouble(int whole, int fraction)
{
    using formatting::exponentBias;
    using formatting::fractionBits;
    using formatting::hiddenBit;
    if (fraction == 0 || fraction == fractionDivisor)  // whole and whole + 1 are doubles as they are
        return static_cast<double>(whole + (fraction != 0));
    const auto f = static_cast<std::uint64_t>(fraction);
    const int length = std::bit_width(f);  // the quotient is 2^(length - 16) and more
    const std::uint64_t pattern = ((f << (15 - length)) | (f >> length)) & 0x7FFF;
    const std::uint64_t m =
        (pattern << 38 | pattern << 23 | pattern << 8 | pattern >> 7) + (pattern >> 6 & 1);
    const int shift = fractionBits + 16 - length;  // the quotient is m * 2^-shift, m's top bit 2^52
    if (whole == 0)
        return std::bit_cast<double>(static_cast<std::uint64_t>(exponentBias + fractionBits - shift)
                                         << fractionBits |
                                     (m - hiddenBit));
    // whole + m * 2^-shift, to 53 bits from whole's leading one at 2^top.
    const int top = std::bit_width(static_cast<unsigned>(whole)) - 1;
    const int cut = shift - fractionBits + top;  // the quotient's bits below the sum's last place: 1 to 28
    const std::uint64_t rest = m & ((std::uint64_t{1} << cut) - 1);
    const std::uint64_t sum = formatting::roundHalfEven(
        (static_cast<std::uint64_t>(whole) << (fractionBits - top)) + (m >> cut), rest, cut);
    const int carry = static_cast<int>(sum >> (fractionBits + 1));  // rounded up to the next power of two
    return std::bit_cast<double>(static_cast<std::uint64_t>(exponentBias + top + carry) << fractionBits |
                                 ((sum >> carry) - hiddenBit));
}
