// The formatter against printf itself, byte for byte. Each case runs a sample here; with
// FORMAT_LONG=1 it runs the long proof instead (every generator value, every int, 10^8 to 2*10^8
// patterns of each other kind), and FORMAT_SHARD=i/n runs the i-th of n parts, for all cores.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "format/format.h"
#include "server/drawn.h"
#include "tests/kit/bytes.h"

namespace {

const bool longRun = std::getenv("FORMAT_LONG") != nullptr;

// This process's part of a range of n items: [first, last).
struct Shard {
    std::uint64_t first, last;
};

Shard shardOf(std::uint64_t n)
{
    unsigned i = 0, parts = 1;
    if (const char* text = std::getenv("FORMAT_SHARD"))
        std::sscanf(text, "%u/%u", &i, &parts);
    return {n / parts * i, i + 1 == parts ? n : n / parts * (i + 1)};
}

// Checks one double; returns false, once reported, on a difference.
bool sameAsPrintf(double value)
{
    char expected[512], actual[512];
    const int n = std::snprintf(expected, sizeof expected, "%.12f", value);
    const char* end = formatDouble(actual, value);
    if (end - actual == n && std::memcmp(actual, expected, n) == 0)
        return true;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    ADD_FAILURE() << "bits " << std::hex << bits << ": printf \"" << expected << "\", formatter \""
                  << std::string(static_cast<const char*>(actual), end) << "\"";
    return false;
}

void report(const char* what, std::uint64_t patterns)
{
    std::cout << patterns << " " << what << " checked\n";
}

}  // namespace

TEST(FormatDouble, MatchesPrintfOnEdgeValues)
{
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.5,
                             0.1,
                             1.0 / 3,
                             2.0 / 3,
                             1e-12,
                             5e-13,
                             4.9999999999999e-13,
                             5.0000000000001e-13,
                             -1e-20,           // negative, and rounds to zero: printf keeps the sign
                             0.0001220703125,  // 1 / 2^13: an exact tie in the thirteenth decimal
                             0.9999999999995,
                             0.9999999999994999,
                             9.9999999999995,
                             9999.999999999999,
                             10000.0,
                             1234 + 16384 / 32767.0,
                             4.9e-324,
                             -4.9e-324,
                             DBL_MIN,
                             DBL_MIN * (1 - DBL_EPSILON),
                             0x1p-11,
                             0x1p-12,
                             0x1p52,
                             0x1p53,
                             0x1p63,
                             0x1p64,
                             0x1p64 * (1 - DBL_EPSILON),
                             1e19,
                             1e22,
                             1e23,
                             9007199254740993.0,
                             DBL_MAX,
                             -DBL_MAX,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nan(""),
                             -std::nan(""),
                             fromBits(0x7FF0000000000001),
                             fromBits(0xFFF8000000000001)};
    for (double value : values)
        EXPECT_TRUE(sameAsPrintf(value));
}

TEST(FormatDouble, MatchesPrintfOnRandomBitPatterns)
{
    // Every exponent alike: most of these are huge or tiny, and half are negative.
    const Shard part = shardOf(longRun ? 200000000 : 300000);
    std::mt19937_64 engine(part.first);
    for (std::uint64_t i = part.first; i < part.last; ++i)
        ASSERT_TRUE(sameAsPrintf(fromBits(engine())));
    report("random bit patterns", part.last - part.first);
}

TEST(FormatDouble, MatchesPrintfOnRandomPatternsNearOne)
{
    // Exponents from 2^-40 to 2^40, where twelve decimals show the last bits of the fraction.
    const Shard part = shardOf(longRun ? 200000000 : 1000000);
    std::mt19937_64 engine(part.first + 1);
    for (std::uint64_t i = part.first; i < part.last; ++i) {
        const std::uint64_t bits = engine();
        ASSERT_TRUE(sameAsPrintf(fromBits((bits & 0x800FFFFFFFFFFFFF) | (983 + bits % 81) << 52)));
    }
    report("patterns near one", part.last - part.first);
}

TEST(FormatDouble, MatchesPrintfOnTheGeneratorsValuesSampledOrAllInTheLongRun)
{
    // A whole part 0 to 9999 and a fraction b / 32767.0, with the bits that the generator gives
    // them on every host. The sample takes every fraction of a few whole parts and a scattering
    // of the rest.
    std::uint64_t patterns = 0;
    const Shard part = shardOf(10000);
    for (std::uint64_t whole = part.first; whole < part.last; ++whole) {
        const bool every = longRun || whole <= 2 || whole >= 9998 || whole % 1111 == 0;
        for (int b = 0; b <= 32767; b += every ? 1 : 97, ++patterns)
            ASSERT_TRUE(sameAsPrintf(drawnDouble(static_cast<int>(whole), b)));
    }
    report("generator values", patterns);
}

TEST(FormatDouble, MatchesPrintfAtTiesAndTheirNeighbours)
{
    // k / 2^13 for odd k is exactly half-way between two twelfth decimals: printf keeps the even
    // one. Its neighbours one bit away must round away from it on either side.
    const Shard part = shardOf(longRun ? 50000000 : 300000);
    std::mt19937_64 engine(part.first + 2);
    for (std::uint64_t i = part.first; i < part.last; ++i) {
        // Small k in order, then k anywhere below 2^53, where k / 2^13 is still exact.
        const std::uint64_t k = (i < part.first + (part.last - part.first) / 2 ? i : engine() >> 11) | 1;
        const double tie = std::ldexp(static_cast<double>(k), -13);
        for (double value : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, HUGE_VAL), -tie})
            ASSERT_TRUE(sameAsPrintf(value));
    }
    report("ties and neighbours", 4 * (part.last - part.first));
}

TEST(FormatDouble, MatchesPrintfOnBothSidesOfEachPathsEdges)
{
    // The fast path takes 4 <= |x| < 10^4, whose fraction fits in 50 bits; the exact path all
    // others, in cases that part at 2^64 (printf from there), 2^52 (integers from there; below
    // it the whole part and the fraction share one 64-bit word), 2^-11 (all fraction below),
    // 2^-23 and 2^-24 (below them the rounding's rest fills a word, then spans two) and 2^-41
    // (zero below). Each binade beside each edge, random fractions in it and its first and last
    // patterns, both signs; the doubles nearest 10^4 on both sides; then values just below an
    // integer, whose twelve decimals round up into the whole part.
    const Shard part = shardOf(longRun ? 50000000 : 200000);
    std::mt19937_64 engine(part.first + 4);
    const int binades[] = {980,  981,  982,  983,  998,  999,  1000,         // 2^-43 to 2^-23
                           1010, 1011, 1012, 1013, 1073, 1074, 1075, 1076,   // 2^-13 to 2^53
                           1085, 1086, 1087, 1088,                           // 2^62 to 2^65
                           1023, 1024, 1025, 1026, 1035, 1036, 1037, 1038};  // 2^0 to 2^16
    constexpr std::uint64_t count = std::size(binades);
    std::uint64_t patterns = 0;
    for (std::uint64_t i = part.first; i < part.last; ++i) {
        const std::uint64_t exponent = binades[i % count];
        const std::uint64_t fraction =
            i < part.first + 2 * count ? (i / count % 2 ? 0x000FFFFFFFFFFFFF : 0) : engine() >> 12;
        const double value = fromBits(exponent << 52 | fraction);
        ASSERT_TRUE(sameAsPrintf(value));
        ASSERT_TRUE(sameAsPrintf(-value));
        // A whole number, and the doubles just below it, which round up to it.
        const int wholeBits = 1 + static_cast<int>(i % 52);  // a whole number of 1 to 52 bits
        const double whole =
            static_cast<double>(engine() >> (64 - wholeBits) | std::uint64_t{1} << (wholeBits - 1));
        double below = whole;
        for (int step = 0; step < 4; ++step) {
            below = std::nextafter(below, 0.0);
            ASSERT_TRUE(sameAsPrintf(below));
        }
        ASSERT_TRUE(sameAsPrintf(whole - 5e-13));
        ASSERT_TRUE(sameAsPrintf(whole - 4.9e-13));
        patterns += 8;
    }
    if (part.first == 0) {
        double above = 10000.0, below = 10000.0;
        for (int step = 0; step < 1000; ++step, patterns += 4) {
            above = std::nextafter(above, HUGE_VAL);
            below = std::nextafter(below, 0.0);
            ASSERT_TRUE(sameAsPrintf(above));
            ASSERT_TRUE(sameAsPrintf(below));
            ASSERT_TRUE(sameAsPrintf(-above));
            ASSERT_TRUE(sameAsPrintf(-below));
        }
    }
    report("patterns beside the paths' edges", patterns);
}

TEST(FormatDouble, MatchesPrintfOnSubnormals)
{
    const Shard part = shardOf(longRun ? 100000000 : 200000);
    std::mt19937_64 engine(part.first + 3);
    for (std::uint64_t i = part.first; i < part.last; ++i)
        ASSERT_TRUE(sameAsPrintf(fromBits(engine() & 0x800FFFFFFFFFFFFF)));
    report("subnormals", part.last - part.first);
}

TEST(FormatInt, MatchesPrintf)
{
    // Every int in the long run; a stride through all of them, and both ends, in the sample.
    const std::uint64_t stride = longRun ? 1 : 4099;
    const Shard part = shardOf(std::uint64_t{1} << 32);
    std::uint64_t patterns = 0;
    auto check = [&](std::uint32_t bits) {
        std::int32_t value;
        std::memcpy(&value, &bits, sizeof value);
        char expected[16], actual[16];
        const int n = std::snprintf(expected, sizeof expected, "%d", value);
        const char* end = formatInt(actual, value);
        ++patterns;
        return end - actual == n && std::memcmp(actual, expected, n) == 0;
    };
    for (std::uint64_t bits = part.first; bits < part.last; bits += stride)
        ASSERT_TRUE(check(static_cast<std::uint32_t>(bits))) << bits;
    // Both ends, and each side of a length step and of the edge between the two int paths.
    for (std::int32_t value :
         {0, -1, INT32_MIN, INT32_MAX, 9, 10, 99, 100, 9999, 10000, -9999, -10000, 99999999, 100000000,
          -99999999, -100000000, 999999999, 1000000000, -1000000000})
        ASSERT_TRUE(check(static_cast<std::uint32_t>(value))) << value;
    report("ints", patterns);
}

TEST(FormatHex, MatchesPrintf)
{
    char expected[16], actual[16];
    for (int byte = 0; byte < 256; ++byte) {
        std::snprintf(expected, sizeof expected, "%02x", byte);
        const char* end = formatByte(actual, static_cast<unsigned char>(byte));
        ASSERT_EQ(std::string(static_cast<const char*>(actual), end), expected);
    }
    // The alternate form has no 0x for 0.
    const Shard part = shardOf(std::uint64_t{1} << 32);
    for (std::uint64_t value = part.first; value < part.last; value += longRun ? 1 : 65521) {
        std::snprintf(expected, sizeof expected, "%#010x", static_cast<unsigned>(value));
        const char* end = formatHexAlt(actual, static_cast<std::uint32_t>(value));
        ASSERT_EQ(std::string(static_cast<const char*>(actual), end), expected);
    }
    std::snprintf(expected, sizeof expected, "%#010x", 0xFFFFFFFFu);
    const char* end = formatHexAlt(actual, 0xFFFFFFFF);
    ASSERT_EQ(std::string(static_cast<const char*>(actual), end), expected);
}
