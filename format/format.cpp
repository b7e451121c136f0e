// printf's "%.12f", "%d", "%02x" and "%#010x", written without printf's cost.
#include "format/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

using formatting::chunkDigits;
using formatting::chunkScale;
using formatting::fourDigitsOf;
using formatting::roundHalfEven;
using formatting::upToFourDigits;

// base^n, for the constants below.
constexpr std::uint64_t power(std::uint64_t base, int n)
{
    return n == 0 ? 1 : base * power(base, n - 1);
}

// The exact path's twelve decimals are f * 10^12 / 2^k = f * 5^12 / 2^(k-12), with f a word,
// and f * 5^12 is two 32-bit products.
constexpr std::uint64_t decimalsScale = power(10, doubleDecimals);
constexpr std::uint64_t fiveToDecimals = power(5, doubleDecimals);
static_assert(fiveToDecimals << doubleDecimals == decimalsScale, "10^12 is 5^12 * 2^12");
static_assert(fiveToDecimals < std::uint64_t{1} << 32, "f * 5^12 is two 32 x 32 -> 64 bit products");
constexpr std::uint32_t tenTo8 = chunkScale * chunkScale;
constexpr char hexDigits[] = "0123456789abcdef";

// Writes value, below 10^8, as exactly eight digits.
char* eightDigits(char* out, std::uint32_t value)
{
    return fourDigitsOf(fourDigitsOf(out, value / chunkScale), value % chunkScale);
}

// Writes value, below 10^8, with no leading zeros.
char* upToEightDigits(char* out, std::uint32_t value)
{
    if (value < chunkScale)
        return upToFourDigits(out, value);
    return fourDigitsOf(upToFourDigits(out, value / chunkScale), value % chunkScale);
}

// Writes value in decimal, with no leading zeros.
char* decimal(char* out, std::uint64_t value)
{
    if (value < tenTo8)
        return upToEightDigits(out, static_cast<std::uint32_t>(value));
    const std::uint64_t high = value / tenTo8;
    const auto low = static_cast<std::uint32_t>(value % tenTo8);
    if (high < tenTo8)
        return eightDigits(upToEightDigits(out, static_cast<std::uint32_t>(high)), low);
    out = upToEightDigits(out, static_cast<std::uint32_t>(high / tenTo8));
    return eightDigits(eightDigits(out, static_cast<std::uint32_t>(high % tenTo8)), low);
}

// Writes q, below 10^12, as exactly twelve digits: four, then eight.
static_assert(doubleDecimals == chunkDigits + 2 * chunkDigits, "the decimals are four digits and eight");
char* twelveDigits(char* out, std::uint64_t q)
{
    out = fourDigitsOf(out, static_cast<std::uint32_t>(q / tenTo8));
    return eightDigits(out, static_cast<std::uint32_t>(q % tenTo8));
}

// A number of up to 128 bits, in two words.
struct Uint128 {
    std::uint64_t high, low;
};

// x * 5^12, from two 32 x 32 -> 64 bit products, so that no 128-bit type is needed.
Uint128 timesFiveToDecimals(std::uint64_t x)
{
    const std::uint64_t low = (x & 0xFFFFFFFF) * fiveToDecimals;
    const std::uint64_t high = (x >> 32) * fiveToDecimals;
    const std::uint64_t sum = low + (high << 32);
    return {(high >> 32) + (sum < low), sum};
}

// w / 2^k rounded to an integer, a remainder of exactly half to even, for 0 < k < 128 and a
// quotient below 2^64. For k >= 64, w must be m * 5^12 with m below 2^53: a half, 2^(k-1), needs
// k - 1 zero bits at the bottom of m, so there is no tie, and the rest, which spans both words
// there, is only compared with a half.
std::uint64_t roundedShift(Uint128 w, int k)
{
    if (k < 64)
        return roundHalfEven(w.high << (64 - k) | w.low >> k, w.low & ((std::uint64_t{1} << k) - 1), k);
    if (k == 64)
        return w.high + (w.low > std::uint64_t{1} << 63);
    const std::uint64_t rest = w.high & ((std::uint64_t{1} << (k - 64)) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 65);
    return (w.high >> (k - 64)) + (rest > half || (rest == half && w.low > 0));
}

// Where the exact path's cases part. From 2^64 on, a whole part has more bits than a word, and
// printf writes it; below, the shift s of m * 2^-s is -11 and more, m << 11 a word. Below s = 64
// the whole part and the fraction share the word m. From s = 94 on the value is below
// 2^53 / 2^94 = 2^-41, under half of 10^-12, so it prints as zero: never a tie, as m * 10^12 has
// the odd factor 5^12 and a half is a power of two. Zeros and subnormals come with s = 1075.
constexpr int significandBits = formatting::fractionBits + 1;
constexpr std::uint64_t printfLeast = std::bit_cast<std::uint64_t>(0x1p64);
static_assert(formatting::partsOf(printfLeast - 1).shift == significandBits - 64,
              "below 2^64 the whole part m << -s is a word");
constexpr int zeroShift = significandBits + 1 + std::bit_width(decimalsScale - 1);
static_assert(decimalsScale <= std::uint64_t{1} << (zeroShift - significandBits - 1),
              "2^53 / 2^zeroShift is at most half of 10^-12");
static_assert(zeroShift - 1 - doubleDecimals < 128, "the greatest k of the rounded shift");

// Infinities, NaNs and values of 2^64 and more: printf itself, so rare that its cost is no matter,
// and out of the exact path's way. Its text goes through a buffer with room for the NUL it adds.
[[gnu::noinline]] char* printfDouble(char* out, double value)
{
    char text[maxDoubleText + 1];
    const int n = std::snprintf(text, sizeof text, "%.*f", doubleDecimals, value);
    return std::copy_n(text, n, out);
}

}  // namespace

// The tables, built by the compiler, once.
constinit const std::array<char, formatting::fourDigitsSize> formatting::fourDigits = [] {
    std::array<char, formatting::fourDigitsSize> texts{};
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

constinit const std::array<std::array<char, 8>, chunkScale> formatting::wholeAndPoint = [] {
    std::array<std::array<char, 8>, chunkScale> texts{};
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

// The exact path. A finite double is m * 2^-s with m an integer below 2^53. For s <= 0 it is an
// integer, with twelve zero decimals. Otherwise its fraction is f / 2^k with f a word: for s < 64,
// f = m << (64 - s), the whole part's bits shifted out, and k = 64; for s >= 64, all of m is
// fraction, f = m and k = s. The twelve decimals are f * 10^12 / 2^k, rounded half to even on the
// exact rest; they may carry into the whole part.
char* formatting::formatExact(char* out, double value)
{
    const DoubleParts x = partsOf(std::bit_cast<std::uint64_t>(value));
    const std::uint64_t m = x.significand;
    const int s = x.shift;
    if (x.magnitude >= printfLeast)
        return printfDouble(out, value);
    *out = '-';
    out += x.negative;  // also before a negative value that rounds to zero, as printf
    std::uint64_t whole = 0;
    std::uint64_t q = 0;
    if (s <= 0) {
        whole = m << -s;
    } else if (s < zeroShift) {
        // Written twice, so that the common s < 64 rounds with k a constant.
        whole = s < 64 ? m >> s : 0;
        q = s < 64 ? roundedShift(timesFiveToDecimals(m << (64 - s)), 64 - doubleDecimals)
                   : roundedShift(timesFiveToDecimals(m), s - doubleDecimals);
        if (q == decimalsScale) {  // rounded up into the whole part
            ++whole;
            q = 0;
        }
    }
    out = decimal(out, whole);
    *out++ = '.';
    return twelveDigits(out, q);
}

char* formatting::formatLargeInt(char* out, std::int32_t value)
{
    *out = '-';
    out += value < 0;
    return decimal(out,
                   value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
}

char* formatByte(char* out, unsigned char byte)
{
    out[0] = hexDigits[byte >> 4];
    out[1] = hexDigits[byte & 0xF];
    return out + 2;
}

char* formatHexAlt(char* out, std::uint32_t value)
{
    if (value == 0)
        return std::fill_n(out, 10, '0');
    *out++ = '0';
    *out++ = 'x';
    for (int shift = 24; shift >= 0; shift -= 8)
        out = formatByte(out, static_cast<unsigned char>(value >> shift));
    return out;
}
