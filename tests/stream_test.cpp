// The stream format: header classes and the two value byte orders, each way.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "stream/stream.h"
#include "tests/kit/bytes.h"

TEST(Classify, FollowsTheHeaderTable)
{
    const struct {
        unsigned char byte;
        Kind kind;
        int param;
        int size;  // the bytes after the header
    } cases[] = {
        {0x00, Kind::numbers, 0x00, 28},  // seven ints
        {0x7F, Kind::numbers, 0x7F, 56},  // seven doubles
        {0x05, Kind::numbers, 0x05, 36},  // the worked example: doubles in slots 0 and 2
        {0x40, Kind::numbers, 0x40, 32},  // a double in the last slot only
        {0x80, Kind::end, 0, 0},          // never a text of length 0
        {0x81, Kind::text, 1, 1},        {0xFF, Kind::text, 127, 127},
    };
    for (const auto& c : cases) {
        const Header header = classify(c.byte);
        EXPECT_EQ(header.kind, c.kind) << int{c.byte};
        EXPECT_EQ(header.param, c.param) << int{c.byte};
        // What a decoder reads after the header: the values, the text, or nothing at the end.
        const int after = header.kind == Kind::numbers ? valuesSize(header.param)
                          : header.kind == Kind::text  ? header.param
                                                       : 0;
        EXPECT_EQ(after, c.size) << int{c.byte};
    }
}

TEST(IntConversion, UsesTheMixedByteOrder)
{
    const struct {
        std::int32_t value;
        const char* wire;
    } cases[] = {
        {0x11223344, "22 33 11 44"},
        {27034, "00 69 00 9a"},
        {0, "00 00 00 00"},
        {-1, "ff ff ff ff"},
        {std::numeric_limits<std::int32_t>::min(), "00 00 80 00"},
        {std::numeric_limits<std::int32_t>::max(), "ff ff 7f ff"},
        {32767, "00 7f 00 ff"},
    };
    for (const auto& c : cases) {
        const std::string wire = unhex(c.wire);
        EXPECT_EQ(intWire(c.value), wire) << c.value;
        EXPECT_EQ(intFromWire(reinterpret_cast<const unsigned char*>(wire.data())), c.value) << c.wire;
    }
}

TEST(IntConversion, RoundTripsRandomValues)
{
    std::mt19937 engine(12345);
    for (int i = 0; i < 100000; ++i) {
        const auto value = static_cast<std::int32_t>(engine());
        const std::string wire = intWire(value);
        EXPECT_EQ(intFromWire(reinterpret_cast<const unsigned char*>(wire.data())), value);
    }
}

TEST(DoubleConversion, IsBigEndianBitPattern)
{
    EXPECT_EQ(doubleWire(1.5), unhex("3f f8 00 00 00 00 00 00"));
    EXPECT_EQ(doubleWire(1234 + 16384 / 32767.0), unhex("40 93 4a 00 04 00 08 00"));
    EXPECT_EQ(doubleWire(7.0), unhex("40 1c 00 00 00 00 00 00"));
    EXPECT_EQ(doubleWire(-0.0), unhex("80 00 00 00 00 00 00 00"));
}

TEST(DoubleConversion, RoundTripsSpecialAndRandomBitPatternsByteForByte)
{
    std::vector<std::uint64_t> patterns = {
        0x0000000000000000,  // +0
        0x8000000000000000,  // -0
        0x7FF0000000000000,  // +inf
        0xFFF0000000000000,  // -inf
        0x7FF8000000000000,  // quiet NaN
        0x7FF0000000000001,  // signalling NaN
        0xFFFFFFFFFFFFFFFF,  // negative NaN, all payload bits
        0x0000000000000001,  // smallest subnormal
        0x7FEFFFFFFFFFFFFF,  // largest finite
    };
    std::mt19937_64 engine(6789);
    for (int i = 0; i < 100000; ++i)
        patterns.push_back(engine());
    for (std::uint64_t bits : patterns) {
        const std::string wire = doubleWire(fromBits(bits));
        for (int i = 0; i < doubleSize; ++i)
            ASSERT_EQ(static_cast<unsigned char>(wire[i]), bits >> (56 - 8 * i) & 0xFF) << std::hex << bits;
        const double back = doubleFromWire(reinterpret_cast<const unsigned char*>(wire.data()));
        std::uint64_t backBits;
        std::memcpy(&backBits, &back, sizeof backBits);
        ASSERT_EQ(backBits, bits);
    }
}
