// The formatter's fast paths, inline, and the names of the tables they copy digits from; included
// by format.h, whose four functions are all that its callers use.
//
// A double takes one of two paths:
// - the fast path, here: 4 <= |x| < 10^4, the generator's values, unless its twelfth decimal
//   rounds up into the whole part;
// - the exact path, formatExact in format.cpp: every other double. It prints those below 2^64
//   in magnitude itself, and leaves infinities, NaNs and magnitudes of 2^64 and more to printf.
// An int below 10^8 in magnitude takes the fast path here; a larger one formatLargeInt.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/ieee.h"
#include "format/rounding.h"

namespace formatting {

// A double split into its parts, from its bits. Its magnitude, the bits below the sign, orders
// the doubles as their magnitudes, infinities and NaNs above all finite ones. A normal double is
// significand * 2^-shift, its significand below 2^53 with the hidden bit set. Zeros and
// subnormals, whose exponent is 0, come out wrong by the hidden bit but as far below 2^-1021,
// and all that the formatter needs of them is that they print as zero.
struct DoubleParts {
    bool negative;
    std::uint64_t magnitude;
    int shift;
    std::uint64_t significand;
};

constexpr DoubleParts partsOf(std::uint64_t bits)
{
    const std::uint64_t magnitude = bits & ~signBit;
    const auto exponent = static_cast<int>(magnitude >> fractionBits);
    return {(bits & signBit) != 0, magnitude, exponentBias + fractionBits - exponent,
            (bits & (hiddenBit - 1)) | hiddenBit};
}

// The chunks of four digits that the fast path and the tables work in.
constexpr int chunkDigits = 4;
constexpr std::uint32_t chunkScale = 10000;  // 10^4
static_assert(3 * chunkDigits == doubleDecimals, "the fast path writes the decimals as three chunks");

// The texts "0000" to "9999", one after another, and three bytes more, so that a copy of four
// bytes from inside the last text stays in the table. Characters, not words: the same copy
// gives the same bytes on every host.
constexpr std::size_t fourDigitsSize = std::size_t{chunkDigits} * chunkScale + 3;
extern const std::array<char, fourDigitsSize> fourDigits;

// The whole part of a double below 10^4 and its point, "0." to "9999.", in eight bytes: the text
// without leading zeros, and its length in the last byte. One copy of eight bytes writes it.
extern const std::array<std::array<char, 8>, chunkScale> wholeAndPoint;

// Writes value, below 10^4, as exactly four digits.
inline char* fourDigitsOf(char* out, std::uint32_t value)
{
    std::memcpy(out, &fourDigits[std::size_t{4} * value], 4);
    return out + 4;
}

// Writes value, below 10^4, with no leading zeros: four bytes are stored, the text's leading
// zeros skipped in the table, whatever the length.
inline char* upToFourDigits(char* out, std::uint32_t value)
{
    const int zeros = (value < 10) + (value < 100) + (value < 1000);
    std::memcpy(out, &fourDigits[std::size_t{4} * value + zeros], 4);
    return out + 4 - zeros;
}

// The fast path's fraction, F, is a fixed-point number of 50 bits, the most that F * 10^4 can
// have below 2^64. A double of 4 and more has at most 50 fraction bits, and one below 10^4 a
// whole part that is a row of wholeAndPoint.
constexpr int fixedBits = 64 - std::bit_width(chunkScale);
constexpr std::uint64_t fixedMask = (std::uint64_t{1} << fixedBits) - 1;
static_assert(fixedMask <= UINT64_MAX / chunkScale, "F * 10^4 stays below 2^64");
constexpr double fastLeast = std::uint64_t{1} << (fractionBits - fixedBits);  // 4
constexpr double fastBound = chunkScale;                                      // 10^4
constexpr std::uint64_t fastLeastBits = std::bit_cast<std::uint64_t>(fastLeast);
constexpr std::uint64_t fastBoundBits = std::bit_cast<std::uint64_t>(fastBound);
static_assert(partsOf(fastLeastBits).shift == fixedBits, "the least fast double has 50 fraction bits");
// The fast int path's one eight-byte copy after the sign, and four digits after the high four.
static_assert(1 + 8 <= maxIntText && 1 + 4 + 4 <= maxIntText, "the int's stores stay in its room");

char* formatExact(char* out, double value);
char* formatLargeInt(char* out, std::int32_t value);

}  // namespace formatting

// The fast path. Such a double is m * 2^-s with m below 2^53 and 39 <= s <= 50. Its whole part
// is m >> s, below 10^4; its fraction, shifted up to F = f * 2^(50-s), is an exact 50-bit
// fixed-point number. F * 10^4 is below 2^64: its bits above 2^50 are the next four decimals,
// those below the exact rest, so three products give the twelve decimals with no division and no
// rounding on the way; the last rest rounds the twelfth decimal. A carry out of the twelfth
// decimal is rare and takes the exact path.
inline char* formatDouble(char* out, double value)
{
    using namespace formatting;
    // The parts are taken once the magnitude's test is passed: a double for the exact path costs
    // only the test.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if ((bits & ~signBit) - fastLeastBits >= fastBoundBits - fastLeastBits) [[unlikely]]
        return formatExact(out, value);
    const DoubleParts x = partsOf(bits);
    const std::uint64_t m = x.significand;
    const int s = x.shift;
    const auto whole = static_cast<std::uint32_t>(m >> s);
    std::uint64_t rest = (m << (fixedBits - s)) & fixedMask;
    rest *= chunkScale;
    const auto first = static_cast<std::uint32_t>(rest >> fixedBits);
    rest = (rest & fixedMask) * chunkScale;
    const auto second = static_cast<std::uint32_t>(rest >> fixedBits);
    rest = (rest & fixedMask) * chunkScale;
    const auto third =
        static_cast<std::uint32_t>(roundHalfEven(rest >> fixedBits, rest & fixedMask, fixedBits));
    if (third == chunkScale) [[unlikely]]
        return formatExact(out, value);
    char* at = out + x.negative;
    *out = '-';
    std::memcpy(at, wholeAndPoint[whole].data(), 8);
    at += wholeAndPoint[whole][7];
    return fourDigitsOf(fourDigitsOf(fourDigitsOf(at, first), second), third);
}

// The fast path of an int, below 10^8 in magnitude.
inline char* formatInt(char* out, std::int32_t value)
{
    using namespace formatting;
    // Unsigned, so that the least int has its magnitude too.
    const std::uint32_t magnitude = value < 0 ? 0 - static_cast<std::uint32_t>(value) : value;
    if (magnitude >= chunkScale * chunkScale) [[unlikely]]
        return formatLargeInt(out, value);
    *out = '-';
    out += value < 0;
    // The high four digits without leading zeros, then the low four; or, with no high digits, the
    // low ones without leading zeros, and the four after them left as room. Chosen by value, not
    // by a branch: the generator's ints fall on both sides of 10^4 at random.
    const std::uint32_t high = magnitude / chunkScale;
    const std::uint32_t low = magnitude % chunkScale;
    const std::array<char, 8>& lead = wholeAndPoint[high ? high : low];
    std::memcpy(out, lead.data(), 8);
    char* const at = out + lead[7] - 1;  // its point is written over
    fourDigitsOf(at, low);
    return at + (high ? 4 : 0);
}
