// The message stream that both programs speak: its constants, header classes and value byte orders.
// All of it inline, so that a decoder compiled against it takes each conversion whole in any
// build, with or without link-time optimisation.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

constexpr unsigned char endMarker = 0x80;
constexpr unsigned char kindBit = 0x80;
constexpr unsigned char paramMask = 0x7F;
constexpr int valueSlots = 7;
constexpr int intSize = 4;
constexpr int doubleSize = 8;
constexpr int maxTextLength = 127;

enum class Kind { end, numbers, text };

struct Header {
    Kind kind;
    int param;  // the type mask of a numbers message, the length of a text
};

constexpr Header classify(unsigned char byte)
{
    if (byte == endMarker)
        return {Kind::end, 0};
    if (byte & kindBit)
        return {Kind::text, byte & paramMask};
    return {Kind::numbers, byte & paramMask};
}

// The bytes of a numbers message after its header, four per int and eight per double, for every
// mask: worked out once, at namespace scope so that no call builds it, and a decoder's step per
// message is one lookup.
inline constexpr std::array<unsigned char, paramMask + 1> valuesSizes = [] {
    std::array<unsigned char, paramMask + 1> table{};
    for (int m = 0; m <= paramMask; ++m)
        for (int slot = 0; slot < valueSlots; ++slot)
            table[m] += m >> slot & 1 ? doubleSize : intSize;
    return table;
}();

constexpr int valuesSize(int mask)
{
    return valuesSizes[mask & paramMask];
}

// An int goes out as bits 16-23, 8-15, 24-31, then 0-7: the most significant byte third.
constexpr void intToWire(std::int32_t value, unsigned char* wire)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    wire[0] = bits >> 16 & 0xFF;
    wire[1] = bits >> 8 & 0xFF;
    wire[2] = bits >> 24 & 0xFF;
    wire[3] = bits & 0xFF;
}

constexpr std::int32_t intFromWire(const unsigned char* wire)
{
    const std::uint32_t bits = std::uint32_t{wire[0]} << 16 | std::uint32_t{wire[1]} << 8 |
                               std::uint32_t{wire[2]} << 24 | std::uint32_t{wire[3]};
    return std::bit_cast<std::int32_t>(bits);
}

// A double goes out as its bit pattern, most significant byte first.
constexpr void doubleToWire(double value, unsigned char* wire)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < doubleSize; ++i)
        wire[i] = bits >> (8 * (doubleSize - 1 - i)) & 0xFF;
}

constexpr double doubleFromWire(const unsigned char* wire)
{
    // Spelt out, so that the compiler sees one byte-swapping load.
    const std::uint64_t bits = std::uint64_t{wire[0]} << 56 | std::uint64_t{wire[1]} << 48 |
                               std::uint64_t{wire[2]} << 40 | std::uint64_t{wire[3]} << 32 |
                               std::uint64_t{wire[4]} << 24 | std::uint64_t{wire[5]} << 16 |
                               std::uint64_t{wire[6]} << 8 | std::uint64_t{wire[7]};
    return std::bit_cast<double>(bits);
}
