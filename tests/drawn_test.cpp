// The generator's doubles, whole + b / 32767.0: the same bits on every host, whatever its floating
// point. The bits below were worked out once with exact rational arithmetic, each operation
// rounded to a double once; none was computed by the host that runs this test.
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

#include "server/drawn.h"
#include "tests/kit/digest.h"
#include "tests/kit/model.h"

namespace {

const bool longRun = std::getenv("FORMAT_LONG") != nullptr;

struct Pair {
    int whole, b;
    std::uint64_t bits;
};
const Pair exactPairs[] = {
    {0, 0, 0x0000000000000000},
    {0, 1, 0x3f00002000400080},  // the least quotient
    {0, 32767, 0x3ff0000000000000},
    {9999, 32767, 0x40c3880000000000},  // 10000, the largest value
    {9999, 32766, 0x40c387fffefffe00},
    {1, 32766, 0x3fffffdfffbfff80},
    {1234, 16384, 0x40934a0004000800},  // the stream's worked example
    {8191, 1, 0x40bfff0002000400},
    {4096, 16383, 0x40b0007ffefffe00},
    {0, 16384, 0x3fe0002000400080},
    // Where x87's 64-bit significand rounds twice, and the last bit comes out one off.
    {2, 9978, 0x40026fa4df49be94},
    {4, 17905, 0x40122f8c5f18be32},
    {1, 20616, 0x3ffa111422284450},
    {1, 22709, 0x3ffb16b62d6c5ad8},
    {4, 25142, 0x401311b6236c46d8},
    {9260, 32479, 0x40c2167edffdbffb},
    {16, 22469, 0x4030af8b5f16be2e},
    {2, 21782, 0x4005516aa2d545aa},
    {619, 18, 0x4083580120024005},
    {3, 25888, 0x400e520ca4194832},
};

// The expression as this host's arithmetic computes it, out of line, so that every use is the
// same code.
[[gnu::noinline]] double hostArithmetic(int whole, int b)
{
    return whole + b / 32767.0;
}

// Why this build's arithmetic is known to be no reference for the generator's doubles, or empty:
// it must compute in double precision, without the liberties of -ffast-math.
std::string buildIsNoReference()
{
#if FLT_EVAL_METHOD != 0
    return "this host computes doubles in a wider precision (FLT_EVAL_METHOD " +
           std::to_string(FLT_EVAL_METHOD) + ")";
#elif defined(__FAST_MATH__)
    return "this build's -ffast-math lets the compiler change the expression";
#else
    return "";
#endif
}

}  // namespace

TEST(DrawnDouble, HasTheExactBitsOfEachPair)
{
    for (const Pair& c : exactPairs) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(drawnDouble(c.whole, c.b)), c.bits) << c.whole << " + " << c.b;
        // The tests' model of the generator, worked out another way, agrees.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(generatorDouble(c.whole, c.b)), c.bits)
            << c.whole << " + " << c.b;
    }
}

TEST(DrawnDouble, HasTheBitsOfDoubleArithmeticOverManyOrAllPairs)
{
    // A digest of the values as x86-64's double arithmetic computed them, once; in the long run all
    // 327,680,000 pairs, and where this host's arithmetic is a reference, each against it too.
    // Where the host's value differs from the tests' model of the generator, which takes no
    // floating point, the host's arithmetic is no reference (a flag such as -freciprocal-math
    // may change it): from then on the digest alone.
    std::string noReference = buildIsNoReference();
    Digest digest;
    std::uint64_t pairs = 0;
    for (int whole = 0; whole < 10000; ++whole) {
        const int step = longRun ? 1 : 257;
        for (int b = whole % step; b <= 32767; b += step, ++pairs) {
            const double value = drawnDouble(whole, b);
            digest.addBits(std::bit_cast<std::uint64_t>(value));
            if (!noReference.empty())
                continue;
            const auto host = std::bit_cast<std::uint64_t>(hostArithmetic(whole, b));
            if (std::bit_cast<std::uint64_t>(value) == host)
                continue;
            if (host != std::bit_cast<std::uint64_t>(generatorDouble(whole, b)))
                noReference = "this host's arithmetic gives " + std::to_string(whole) + " + " +
                              std::to_string(b) + " / 32767.0 other bits than double arithmetic";
            else
                FAIL() << whole << " + " << b << ": " << value << " where double arithmetic gives "
                       << hostArithmetic(whole, b);
        }
    }
    if (!noReference.empty())
        std::cout << "the digest alone: " << noReference << "\n";
    EXPECT_EQ(digest.value, longRun ? 0x86c3ac114fe1faefULL : 0xa5098b120bd3ac06ULL) << pairs << " pairs";
    std::cout << pairs << " generator doubles checked\n";
}
