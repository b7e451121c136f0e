// The text of a value, exactly as printf's conversions write it, for the log and the decoder.
// What every value needs is inline here, so that a printer compiled against it takes it whole
// in any build, with or without link-time optimisation; the rare cases are in format.cpp.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The widest "%.12f": -DBL_MAX has a sign, 309 digits, the point and twelve decimals.
constexpr int maxDoubleText = 1 + 309 + 1 + 12;
// The widest "%d": -2147483648.
constexpr int maxIntText = 11;

// Each writes its text at out, with no NUL after it, and returns the text's end. out must have
// room for the widest text of its kind: bytes after a shorter text, within that room, may be
// overwritten.
inline char* formatDouble(char* out, double value);     // "%.12f"
inline char* formatInt(char* out, std::int32_t value);  // "%d"
char* formatByte(char* out, unsigned char byte);        // "%02x"
char* formatHexAlt(char* out, std::uint32_t value);     // "%#010x": no 0x for 0, so 0000000000

namespace formatting {

// The texts "0000" to "9999", one after another, and three bytes more, so that a copy of four
// bytes from inside the last text stays in the table. Characters, not words: the same copy
// gives the same bytes on every host.
inline constexpr std::array<char, 4 * 10000 + 3> fourDigits = [] {
    std::array<char, 4 * 10000 + 3> texts{};
    for (std::size_t i = 0; i < 10000; ++i) {
        texts[4 * i] = static_cast<char>('0' + i / 1000);
        texts[4 * i + 1] = static_cast<char>('0' + i / 100 % 10);
        texts[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
        texts[4 * i + 3] = static_cast<char>('0' + i % 10);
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
    for (int i = 0; i < 10000; ++i) {
        int n = 0;
        for (int div = 1000; div > 1; div /= 10)
            if (i >= div)
                texts[i][n++] = static_cast<char>('0' + i / div % 10);
        texts[i][n++] = static_cast<char>('0' + i % 10);
        texts[i][n++] = '.';
        texts[i][7] = static_cast<char>(n);
    }
    return texts;
}();

// The doubles that the fast path takes: 4 <= |x| < 10^4, whose fraction fits in 50 bits.
constexpr std::uint64_t bitsOfFour = 0x4010000000000000;   // 4.0
constexpr std::uint64_t bitsOf10To4 = 0x40C3880000000000;  // 10000.0
constexpr int fixedBits = 50;
constexpr std::uint64_t fixedMask = (std::uint64_t{1} << fixedBits) - 1;

// Every other double, and the rare one that rounds up into its whole part: exact, the long way.
char* formatWide(char* out, double value);
// Ints of 10^8 and more in magnitude.
char* formatLargeInt(char* out, std::int32_t value);

}  // namespace formatting

// The common double, 4 <= |x| < 10^4, is m * 2^-s with m below 2^53 and 39 <= s <= 50. Its
// whole part is m >> s, below 10^4; its fraction, shifted up to F = f * 2^(50-s), is an exact
// 50-bit fixed-point number. F * 10^4 is below 2^64: its bits above 2^50 are the next four
// decimals, those below the exact rest, so three products give the twelve decimals with no
// division and no rounding on the way. The last rest r rounds the twelfth decimal half to even,
// as printf does in the default rounding mode: up when r + 2^49 - 1 + (that decimal's parity)
// reaches 2^50. A carry out of the twelfth decimal is rare and goes the long way.
inline char* formatDouble(char* out, double value)
{
    using namespace formatting;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    if (magnitude - bitsOfFour >= bitsOf10To4 - bitsOfFour) [[unlikely]]
        return formatWide(out, value);
    const int s = 1075 - static_cast<int>(magnitude >> 52);
    const std::uint64_t m = (magnitude & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const auto whole = static_cast<std::uint32_t>(m >> s);
    std::uint64_t rest = (m << (fixedBits - s)) & fixedMask;
    rest *= 10000;
    const auto first = static_cast<std::uint32_t>(rest >> fixedBits);
    rest = (rest & fixedMask) * 10000;
    const auto second = static_cast<std::uint32_t>(rest >> fixedBits);
    rest = (rest & fixedMask) * 10000;
    auto third = static_cast<std::uint32_t>(rest >> fixedBits);
    rest &= fixedMask;
    third += static_cast<std::uint32_t>((rest + (std::uint64_t{1} << (fixedBits - 1)) - 1 + (third & 1)) >>
                                        fixedBits);
    if (third == 10000) [[unlikely]]
        return formatWide(out, value);
    char* at = out + (bits >> 63);
    *out = '-';
    std::memcpy(at, wholeAndPoint[whole].data(), 8);
    at += wholeAndPoint[whole][7];
    return fourDigitsOf(fourDigitsOf(fourDigitsOf(at, first), second), third);
}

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
