// The arithmetic that both vector paths do, its constants and their proofs, checked by the
// compiler: the four digits of a number below 10^4 by multiplies, an int's split at 10^4, and the
// length of a text from the NULs of its two halves. Defined before the paths' target regions, so
// that it stays baseline code wherever a path takes it inline.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "format/format.h"
#include "stream/stream.h"

// A vector path's printer, or a part of it. At -O0 a function taken inline keeps stack slots of
// its own for every temporary, so that a path's frame would be the sum of all its parts, more than
// a 16 KiB stack holds; called, the parts' frames come and go. Optimised builds take them inline,
// as the paths' speed needs: at -O2 without link-time optimisation gcc otherwise leaves a printer
// with a second caller out of line.
#if defined(__OPTIMIZE__)
#define MSGSTREAM_PART [[gnu::always_inline]] inline
#else
#define MSGSTREAM_PART [[gnu::noinline]] inline
#endif

namespace arithmetic {

// Whether (n * multiplier) >> shift is n / divisor for every n below limit.
constexpr bool dividesBelow(std::uint32_t limit, std::uint32_t divisor, std::uint64_t multiplier, int shift)
{
    for (std::uint32_t n = 0; n < limit; ++n)
        if ((n * multiplier) >> shift != n / divisor)
            return false;
    return true;
}

// The digits of g below 10^4, two 16-bit halves at a time, g in both (one multiply by 0x10001):
// the hundreds h of each half by a multiply-high and a shift; the pair [h, g - 100h] as one
// multiply of the halves [h, h] by [1, -100] and the high half's g added; the tens t of each
// half p by another multiply-high; and each half's bytes [t, p - 10t] as p * 256 - t * 2559.
constexpr std::uint16_t hundredsMultiplier = 5243;
constexpr int hundredsShift = 19;  // 16 by the multiply-high, 3 after it
constexpr std::uint16_t tensMultiplier = 6554;
constexpr int tensShift = 16;                         // the multiply-high's own
constexpr std::uint32_t pairMultiplier = 0xFF9C0001;  // the halves [1, -100]
constexpr std::uint16_t pairDigits = 10 * 256 - 1;    // 2559
static_assert(dividesBelow(formatting::chunkScale, 100, hundredsMultiplier, hundredsShift),
              "g * 5243 >> 19 is g / 100 below 10^4");
static_assert(dividesBelow(100, 10, tensMultiplier, tensShift), "p * 6554 >> 16 is p / 10 below 100");

// The four characters that the lanes make of g, in 16-bit arithmetic as they do it, as the
// little-endian word that they store.
constexpr std::uint32_t digitsByLanes(std::uint32_t g)
{
    const std::uint32_t both = g * 0x10001;
    std::uint32_t text = 0;
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t half = both >> (16 * i) & 0xFFFF;
        const std::uint32_t hundreds = (half * hundredsMultiplier >> 16) >> (hundredsShift - 16);
        const std::uint32_t pair =
            (hundreds * (pairMultiplier >> (16 * i) & 0xFFFF) + (i == 1 ? half : 0)) & 0xFFFF;
        const std::uint32_t tens = pair * tensMultiplier >> tensShift;
        const std::uint32_t bytes = (pair * 256 - tens * pairDigits) & 0xFFFF;
        text |= (bytes + 0x3030) << (16 * i);
    }
    return text;
}
// In parts, each within clang's count of steps for one constant expression.
constexpr bool digitsByLanesHold(std::uint32_t from, std::uint32_t to)
{
    for (std::uint32_t g = from; g < to; ++g) {
        const std::uint32_t text =
            ('0' + g / 1000) | ('0' + g / 100 % 10) << 8 | ('0' + g / 10 % 10) << 16 | ('0' + g % 10) << 24;
        if (digitsByLanes(g) != text)
            return false;
    }
    return true;
}
static_assert(digitsByLanesHold(0, 5000) && digitsByLanesHold(5000, formatting::chunkScale),
              "the lanes' multiplies give the four digits of every g below 10^4");

// An int's magnitude n split at 10^4 by a 32 x 32 -> 64 bit multiply: n * ceil(2^45 / 10^4) >> 45.
constexpr std::uint64_t quotientMultiplier = 3518437209;
constexpr int quotientShift = 45;
static_assert(quotientMultiplier == ((std::uint64_t{1} << quotientShift) + formatting::chunkScale - 1) /
                                        formatting::chunkScale &&
                  quotientMultiplier < std::uint64_t{1} << 32,
              "the multiplier is ceil(2^45 / 10^4), a 32-bit operand");
constexpr std::uint64_t quotientOf(std::uint64_t n)
{
    return n * quotientMultiplier >> quotientShift;
}
// The quotient rises with n, so that it is q over all of [q * 10^4, q * 10^4 + 9999] when it is q
// at both ends: the exact quotient below 10^8, one block a step; 10^4 at 10^8, and so at least
// that from there to the least int's magnitude, 2^31, which a 64-bit product holds.
constexpr bool quotientHolds()
{
    for (std::uint64_t q = 0; q < formatting::chunkScale; ++q)
        if (quotientOf(q * formatting::chunkScale) != q ||
            quotientOf(q * formatting::chunkScale + formatting::chunkScale - 1) != q)
            return false;
    return quotientOf(std::uint64_t{formatting::chunkScale} * formatting::chunkScale) ==
           formatting::chunkScale;
}
static_assert(quotientHolds(), "n * 3518437209 >> 45 is n / 10^4 below 10^8, and 10^4 or more from there");

// A text's length as a C string of at most n bytes, from the NULs of its two 64-byte halves, one
// bit a byte: the first NUL among its first n bytes, or n. The NULs that count are those within
// the low n bits of the first half and the low pastHalf(n) bits of the second, masks that each
// path makes by BMI2's bzhi, so that no branch depends on n, which a random length mispredicts;
// lowBits is what bzhi makes of all ones, the low k bits, all 64 from 64 on.
constexpr int halfBytes = 64;
static_assert(maxTextLength + 1 == 2 * halfBytes, "a text's fixed copy is two halves");
constexpr int pastHalf(int n)
{
    return n > halfBytes ? n - halfBytes : 0;
}
constexpr std::uint64_t lowBits(int k)
{
    return k >= halfBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1;
}
constexpr int textLength(std::uint64_t lowNuls, std::uint64_t highNuls, int n, std::uint64_t lowWithin,
                         std::uint64_t highWithin)
{
    lowNuls &= lowWithin;
    highNuls &= highWithin;
    if (lowNuls != 0)
        return std::countr_zero(lowNuls);
    return highNuls != 0 ? halfBytes + std::countr_zero(highNuls) : n;
}
// Every length, with no NUL, and with one NUL at each place, or one there and another after it.
constexpr bool textLengthHolds()
{
    for (int n = 0; n <= maxTextLength; ++n) {
        if (textLength(0, 0, n, lowBits(n), lowBits(pastHalf(n))) != n)
            return false;
        for (int at = 0; at <= maxTextLength; ++at) {
            const std::uint64_t bit = std::uint64_t{1} << (at % halfBytes);
            const std::uint64_t later =
                at + 1 <= maxTextLength ? std::uint64_t{1} << ((at + 1) % halfBytes) : 0;
            std::uint64_t low = at < halfBytes ? bit : 0;
            std::uint64_t high = at < halfBytes ? 0 : bit;
            (at + 1 < halfBytes ? low : high) |= later;
            if (textLength(low, high, n, lowBits(n), lowBits(pastHalf(n))) != (at < n ? at : n))
                return false;
        }
    }
    return true;
}
static_assert(textLengthHolds(), "a text ends at its first NUL within its length");

}  // namespace arithmetic
