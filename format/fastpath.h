// The formatter's fast paths, inline, and the tables they copy digits from; included by
// format.h, whose four functions are all that its callers use.
//
// A double takes one of three paths, each named once:
// - the fast path, here: 4 <= |x| < 10^4, the generator's values;
// - the one-word path, formatOneWord: 2^-11 <= |x| < 2^53, whose whole part and fraction share
//   one 64-bit word, and the rare fast-path value that rounds up into its whole part;
// - the rare path, in format.cpp: every other double (integers of 2^53 and more, values below
//   2^-11, subnormals, infinities and NaNs).
// An int below 10^8 in magnitude takes the fast path here; a larger one formatLargeInt.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace formatting {

// The texts "0000" to "9999", one after another, and three bytes more, so that a copy of four
// bytes from inside the last text stays in the table. Characters, not words: the same copy
// gives the same bytes on every host.
inline constexpr std::array<char, 4 * 10000 + 3> fourDigits = [] {
    std::array<char, 4 * 10000 + 3> texts{};
    // Through a pointer taken once: each checked subscript is a call that a compiler's constant
    // evaluation counts, and clang's step limit, with the library's assertions on, is reached.
    char* at = texts.data();
    for (int i = 0; i < 10000; ++i) {
        *at++ = static_cast<char>('0' + i / 1000);
        *at++ = static_cast<char>('0' + i / 100 % 10);
        *at++ = static_cast<char>('0' + i / 10 % 10);
        *at++ = static_cast<char>('0' + i % 10);
    }
    return texts;
}();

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

// The whole part of a double below 10^4 and its point, "0." to "9999.", in eight bytes: the text
// without leading zeros, and its length in the last byte. One copy of eight bytes writes it.
inline constexpr std::array<std::array<char, 8>, 10000> wholeAndPoint = [] {
    std::array<std::array<char, 8>, 10000> texts{};
    std::array<char, 8>* row = texts.data();  // a pointer, as for fourDigits
    for (int i = 0; i < 10000; ++i, ++row) {
        char* const text = row->data();
        int n = 0;
        for (int div = 1000; div > 1; div /= 10)
            if (i >= div)
                text[n++] = static_cast<char>('0' + i / div % 10);
        text[n++] = static_cast<char>('0' + i % 10);
        text[n++] = '.';
        text[7] = static_cast<char>(n);
    }
    return texts;
}();

// q + rest / 2^k rounded to an integer, a rest of exactly half to even, as printf rounds in the
// default rounding mode, for 0 < k < 64 and rest below 2^k: up when rest + 2^(k-1) - 1 + (q's
// parity) reaches 2^k. As arithmetic, with no branch on a coin toss.
inline std::uint64_t roundHalfEven(std::uint64_t q, std::uint64_t rest, int k)
{
    return q + ((rest + (std::uint64_t{1} << (k - 1)) - 1 + (q & 1)) >> k);
}

// The doubles that the fast path takes: 4 <= |x| < 10^4, whose fraction fits in 50 bits.
constexpr std::uint64_t bitsOfFour = 0x4010000000000000;   // 4.0
constexpr std::uint64_t bitsOf10To4 = 0x40C3880000000000;  // 10000.0
constexpr int fixedBits = 50;
constexpr std::uint64_t fixedMask = (std::uint64_t{1} << fixedBits) - 1;
// The premise of the fast path's exactness: a 50-bit fraction times 10^4 fits in 64 bits.
static_assert(fixedMask <= UINT64_MAX / 10000, "F * 10^4 stays below 2^64");
// The fast int path's one eight-byte copy after the sign, and four digits after the high four.
static_assert(1 + 8 <= maxIntText && 1 + 4 + 4 <= maxIntText, "the int's stores stay in its room");

char* formatOneWord(char* out, double value);
char* formatLargeInt(char* out, std::int32_t value);

}  // namespace formatting

// The fast path. Such a double is m * 2^-s with m below 2^53 and 39 <= s <= 50. Its whole part
// is m >> s, below 10^4; its fraction, shifted up to F = f * 2^(50-s), is an exact 50-bit
// fixed-point number. F * 10^4 is below 2^64: its bits above 2^50 are the next four decimals,
// those below the exact rest, so three products give the twelve decimals with no division and no
// rounding on the way; the last rest rounds the twelfth decimal. A carry out of the twelfth
// decimal is rare and takes the one-word path.
inline char* formatDouble(char* out, double value)
{
    using namespace formatting;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    if (magnitude - bitsOfFour >= bitsOf10To4 - bitsOfFour) [[unlikely]]
        return formatOneWord(out, value);
    const int s = 1075 - static_cast<int>(magnitude >> 52);
    assert(s >= 39 && s <= fixedBits);
    const std::uint64_t m = (magnitude & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const auto whole = static_cast<std::uint32_t>(m >> s);
    std::uint64_t rest = (m << (fixedBits - s)) & fixedMask;
    rest *= 10000;
    const auto first = static_cast<std::uint32_t>(rest >> fixedBits);
    rest = (rest & fixedMask) * 10000;
    const auto second = static_cast<std::uint32_t>(rest >> fixedBits);
    rest = (rest & fixedMask) * 10000;
    const auto third =
        static_cast<std::uint32_t>(roundHalfEven(rest >> fixedBits, rest & fixedMask, fixedBits));
    if (third == 10000) [[unlikely]]
        return formatOneWord(out, value);
    char* at = out + (bits >> 63);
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
    if (magnitude >= 100000000) [[unlikely]]
        return formatLargeInt(out, value);
    *out = '-';
    out += value < 0;
    // The high four digits without leading zeros, then the low four; or, with no high digits, the
    // low ones without leading zeros, and the four after them left as room. Chosen by value, not
    // by a branch: the generator's ints fall on both sides of 10^4 at random.
    const std::uint32_t high = magnitude / 10000;
    const std::uint32_t low = magnitude % 10000;
    const std::array<char, 8>& lead = wholeAndPoint[high ? high : low];
    std::memcpy(out, lead.data(), 8);
    char* const at = out + lead[7] - 1;  // its point is written over
    fourDigitsOf(at, low);
    return at + (high ? 4 : 0);
}
