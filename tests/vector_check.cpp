// Holds each of the decoder's vector paths to the scalar formatter and to the decoder's printer
// table, value by value: every generator double (whole 0 to 9999 and every draw), every 32-bit
// int, random bit patterns, ties of the twelfth decimal, messages that read as fast values under
// the mirrored mask too, and the values at the fast paths' and the exact path's edges, under every
// type mask; and every text length with a NUL anywhere. A path must take a numbers message exactly
// when the formatter's fast path takes every value in it. The scalar formatter is itself proven
// against printf by format_test.
//
//   vector_check [--quick] [--shard I/N]
// --quick checks a sample (for ctest); --shard runs the I-th of N parts, so that N processes
// share the whole. Prints a line for each path, and exits 1 on any difference; a path that the
// build has and the CPU lacks, or that glibc's record masks, is "not run", which says which and
// fails under MSGSTREAM_STRICT_TESTS, and otherwise exits 77 when no path ran. A build with no
// vector paths exits 77, strict or not.
#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "client/decode.h"
#include "client/vector/paths.h"
#include "format/format.h"
#include "server/drawn.h"
#include "stream/stream.h"

#include "client/vector/baseline.h"
#if MSGSTREAM_VECTOR_PATHS
MSGSTREAM_TARGET_BEGIN(MSGSTREAM_AVX2_TARGET)
#include "client/vector/avx2.h"
MSGSTREAM_TARGET_END
MSGSTREAM_TARGET_BEGIN(MSGSTREAM_AVX512_TARGET)
#include "client/vector/avx512.h"
MSGSTREAM_TARGET_END
#endif

namespace {

struct Checked {
    const char* name;
    bool runs;
    char* (*printValues)(char*, const unsigned char*, int);
    int (*copyText)(char*, const unsigned char*, int);
    std::uint64_t values = 0, messages = 0, left = 0, differences = 0, texts = 0;
};

// One numbers message: its mask, and each slot's value (an int in the low bits, or a double).
struct Message {
    int mask = 0;
    std::array<double, valueSlots> doubles{};
    std::array<std::int32_t, valueSlots> ints{};
};

// Whether the formatter's fast path takes every value of the message, worked out apart from the
// paths, from the texts: a double of 4 <= |x| < 10^4 whose twelfth decimal does not carry out of
// the last four (printed as 0000 where its exact digits are 9999: printf's 60 decimals are exact
// for such a double, which has 50 fraction bits at most), an int below 10^8 in magnitude.
bool allFast(const Message& message, const char* text)
{
    for (int slot = 0; slot < valueSlots; ++slot) {
        const char* const line = text;
        text = std::strchr(text, '\n') + 1;
        if (message.mask >> slot & 1) {
            const double magnitude = std::fabs(message.doubles[slot]);
            if (!(magnitude >= 4 && magnitude < 10000))
                return false;
            const char* const lastFour = std::strchr(line, '.') + 9;
            if (std::memcmp(lastFour, "0000", 4) == 0) {
                char exact[128];
                std::snprintf(exact, sizeof exact, "%.60f", magnitude);
                if (std::memcmp(std::strchr(exact, '.') + 9, "9999", 4) == 0)
                    return false;
            }
        } else if (std::llabs(message.ints[slot]) >= 100000000) {
            return false;
        }
    }
    return true;
}

// The wire bytes after the header, with room after them for the paths' wide loads.
struct Wire {
    std::array<unsigned char, 256> bytes{};
};

Wire wireOf(const Message& message)
{
    Wire wire;
    unsigned char* at = wire.bytes.data();
    for (int slot = 0; slot < valueSlots; ++slot) {
        if (message.mask >> slot & 1) {
            doubleToWire(message.doubles[slot], at);
            at += doubleSize;
        } else {
            intToWire(message.ints[slot], at);
            at += intSize;
        }
    }
    // Bytes after the message are whatever the stream holds next: not zeros.
    for (unsigned char* rest = at; rest < wire.bytes.data() + wire.bytes.size(); ++rest)
        *rest = static_cast<unsigned char>(0xA5 ^ (rest - at));
    return wire;
}

constexpr int room = valueSlots * (maxDoubleText + 1);

// Shows the message, what it should print and what the path printed.
void show(const Checked& path, const Message& message, const char* why, std::string_view expected,
          std::string_view printed)
{
    std::printf("%s: mask %02x: %s:", path.name, message.mask, why);
    for (int slot = 0; slot < valueSlots; ++slot)
        if (message.mask >> slot & 1)
            std::printf(" %016" PRIx64, std::bit_cast<std::uint64_t>(message.doubles[slot]));
        else
            std::printf(" %d", message.ints[slot]);
    std::printf("\n  expected: %.*s\n  printed:  %.*s\n", static_cast<int>(expected.size()), expected.data(),
                static_cast<int>(printed.size()), printed.data());
}

void check(Checked& path, const Message& message)
{
    const Wire wire = wireOf(message);
    char expected[room];
    char* end = expected;
    for (int slot = 0; slot < valueSlots; ++slot) {
        end = message.mask >> slot & 1 ? formatDouble(end, message.doubles[slot])
                                       : formatInt(end, message.ints[slot]);
        *end++ = '\n';
    }
    char got[room + 256];
    char* const printed = path.printValues(got, wire.bytes.data(), message.mask);
    ++path.messages;
    path.values += valueSlots;
    const std::string_view formatted(expected, end - expected);
    const bool fast = allFast(message, expected);
    if (!printed) {
        ++path.left;
        if (fast && ++path.differences <= 10)
            show(path, message, "left a message whose every value the fast path takes", formatted, "");
        return;
    }
    const std::string_view text(got, printed - got);
    if (!fast) {
        if (++path.differences <= 10)
            show(path, message, "took a message that the fast path does not take whole", formatted, text);
        return;
    }
    if (text != formatted) {
        if (++path.differences <= 10)
            show(path, message, "not the formatter's text", formatted, text);
        return;
    }
    // The decoder's own format, as its printer table prints it.
    char table[room];
    const char* const tableEnd = printByTable(table, wire.bytes.data(), message.mask);
    const std::string_view tabled(table, tableEnd - table);
    if (text != tabled && ++path.differences <= 10)
        show(path, message, "not the printer table's text", tabled, text);
}

// Fills a message's slots from two sources, in slot order, under each mask in turn.
struct Filler {
    int nextMask = 0;
    template <typename Doubles, typename Ints>
    Message next(Doubles& doubles, Ints& ints)
    {
        Message m;
        m.mask = nextMask;
        nextMask = (nextMask + 1) & paramMask;
        for (int slot = 0; slot < valueSlots; ++slot)
            if (m.mask >> slot & 1)
                m.doubles[slot] = doubles();
            else
                m.ints[slot] = ints();
        return m;
    }
};

// A double that the fast path takes, 4 <= |x| < 10^4: random sign and fraction bits, and an
// exponent from 2^2 to 2^13.
double fastDouble(std::mt19937_64& random)
{
    for (;;) {
        const std::uint64_t bits = random();
        const std::uint64_t exponent = 0x401 + (bits >> 52 & 0x7FF) % 12;
        const std::uint64_t pattern = (bits & 0x800FFFFFFFFFFFFF) | exponent << 52;
        if ((pattern & ~(std::uint64_t{1} << 63)) < 0x40C3880000000000)
            return std::bit_cast<double>(pattern);
    }
}

// A tie of the twelfth decimal in the fast range: exactly 13 fraction bits, so that the rest after
// the twelfth decimal is exactly a half.
double tieDouble(std::mt19937_64& random)
{
    const auto whole = static_cast<double>(4 + random() % 9996);
    const double value = whole + std::ldexp(static_cast<double>(2 * (random() % 4096) + 1), -13);
    return random() & 1 ? -value : value;
}

// A message of words of four bytes that are a fast value however they are read: as an int (its
// third byte, bits 24-31, is 0 to 4 or 0xFB to 0xFF), and as either half of a double (0x40 or
// 0xC0, then 0x10 to 0xC2: 4 <= |x| < 10^4). It reads as fast values under every mask, the
// mirrored one too, so that only a path that reads its mask as it is prints the right text.
Message chameleon(std::mt19937_64& random, int mask)
{
    std::array<unsigned char, valueSlots * doubleSize> bytes{};
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        const std::uint64_t bits = random();
        bytes[at] = bits & 1 ? 0xC0 : 0x40;
        bytes[at + 1] = static_cast<unsigned char>(0x10 + (bits >> 8) % (0xC3 - 0x10));
        bytes[at + 2] =
            static_cast<unsigned char>(bits >> 16 & 1 ? (bits >> 24) % 5 : 0xFB + (bits >> 24) % 5);
        bytes[at + 3] = static_cast<unsigned char>(bits >> 32);
    }
    Message m;
    m.mask = mask;
    const unsigned char* at = bytes.data();
    for (int slot = 0; slot < valueSlots; ++slot)
        if (mask >> slot & 1) {
            m.doubles[slot] = doubleFromWire(at);
            at += doubleSize;
        } else {
            m.ints[slot] = intFromWire(at);
            at += intSize;
        }
    return m;
}

// The values at the edges of the paths' ranges and the formatter's.
std::vector<double> edgeDoubles()
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<double> values = {
        std::nextafter(4.0, 0.0), 4.0, std::nextafter(4.0, 5.0), std::nextafter(10000.0, 0.0), 10000.0,
        std::nextafter(10000.0, 1e5), 5.0 - std::ldexp(1.0, -50), 9999.9999999999995, 4.0000000000005,
        4.9999999999995, 1234.5678901234995, 99999999.0, 100000000.0, 67108863.0, 67108864.0, 67108865.0, 0.0,
        1.0, 0.5, 3.999999999999, 2.0, tiny, DBL_MIN, std::nextafter(DBL_MIN, 0.0), DBL_MAX, 1e300, 1e-300,
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
        std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),
        std::bit_cast<double>(std::uint64_t{0x7FFFFFFFFFFFFFFF}), std::ldexp(1.0, 53), std::ldexp(1.0, 64),
        1e-12, 5e-13, 4.5e-13, 4096.0, 8191.99999999999, 1234.5,
        // Ties of the twelfth decimal, kept even and rounded up.
        4.0001220703125, 4.0003662109375, 9999.9998779296875, 1234.0006103515625,
        // Twelfth decimals that carry: out of the last four, into a
        // whole part of another power of ten.
        0x1.39185230a4615p+6, std::nextafter(10.0, 0.0), std::nextafter(100.0, 0.0),
        std::nextafter(1000.0, 0.0),
        // Both sides of the powers of ten at which the exact path splits.
        99999999.5, 0x1.1c37937e07fffp+53, 1e16, 0x1.1c37937e08001p+53, 0x1.1c3793adb707fp+53, 1e16 + 1e8,
        0x1.fffffffffffffp+63};
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(-values[i]);
    return values;
}

std::vector<std::int32_t> edgeInts()
{
    std::vector<std::int32_t> values = {0,        1,         9,        10,        99,       100,
                                        999,      1000,      9999,     10000,     99999,    100000,
                                        9999999,  10000000,  99999999, 100000000, 67108863, 67108864,
                                        67108865, INT32_MAX, 12345678, 10000001};
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(-values[i]);
    values.push_back(INT32_MIN);
    return values;
}

// Every edge value in every slot under every mask, the other slots typical; and every mask with
// all slots at one edge.
void checkEdges(Checked& path)
{
    const std::vector<double> doubles = edgeDoubles();
    const std::vector<std::int32_t> ints = edgeInts();
    for (int mask = 0; mask <= paramMask; ++mask) {
        Message typical;
        typical.mask = mask;
        typical.doubles.fill(1234.5678);
        typical.ints.fill(-765432);
        for (int slot = 0; slot < valueSlots; ++slot) {
            Message m = typical;
            for (double d : doubles) {
                m.doubles[slot] = d;
                check(path, m);
            }
            m = typical;
            for (std::int32_t i : ints) {
                m.ints[slot] = i;
                check(path, m);
            }
        }
        for (std::size_t k = 0; k < std::max(doubles.size(), ints.size()); ++k) {
            Message m;
            m.mask = mask;
            m.doubles.fill(doubles[k % doubles.size()]);
            m.ints.fill(ints[k % ints.size()]);
            check(path, m);
        }
    }
}

// Every text length with no NUL, and with a NUL at each place within it and just after it.
void checkTexts(Checked& path)
{
    for (int n = 0; n <= maxTextLength; ++n)
        for (int nul = -1; nul <= n; ++nul) {
            std::array<unsigned char, 2 * (maxTextLength + 1)> text;
            for (std::size_t j = 0; j < text.size(); ++j)
                text[j] = static_cast<unsigned char>(1 + j * 37 % 255);
            if (nul >= 0)
                text[nul] = 0;
            char expected[maxTextLength + 1], got[maxTextLength + 1];
            const int want = baseline::copyText(expected, text.data(), n);
            const int length = path.copyText(got, text.data(), n);
            const int plain = static_cast<int>(strnlen(reinterpret_cast<const char*>(text.data()), n));
            ++path.texts;
            if (length != want || want != plain || std::memcmp(got, text.data(), length) != 0) {
                if (++path.differences <= 10)
                    std::printf("%s: text of %d bytes, NUL at %d: length %d, not %d\n", path.name, n, nul,
                                length, plain);
            }
        }
}

struct Shard {
    std::uint64_t index = 0, count = 1;
    // The part [begin, end) of n things that is this shard's.
    std::uint64_t begin(std::uint64_t n) const { return n * index / count; }
    std::uint64_t end(std::uint64_t n) const { return n * (index + 1) / count; }
};

void checkPath(Checked& path, bool quick, Shard shard)
{
    std::mt19937_64 random(0x5eed0000 + shard.index);
    auto randomInt = [&] { return static_cast<std::int32_t>(random()); };
    auto fast = [&] { return fastDouble(random); };
    auto drawnInt = [&] { return static_cast<std::int32_t>(random() >> 49); };  // a draw: 0 to 32767
    Filler filler;

    if (shard.index == 0) {
        checkEdges(path);
        checkTexts(path);
    }
    // Every generator double, with the generator's ints beside them.
    {
        const int step = quick ? 97 : 1;
        int whole = static_cast<int>(shard.begin(10000));
        int draw = 0;
        const int lastWhole = static_cast<int>(shard.end(10000));
        auto generated = [&] {
            if (whole >= lastWhole)
                return 1234.5678;  // the last message's rest
            const double d = drawnDouble(whole, draw);
            draw += step;
            if (draw > fractionDivisor) {
                draw -= fractionDivisor + 1;
                ++whole;
            }
            return d;
        };
        while (whole < lastWhole)
            check(path, filler.next(generated, drawnInt));
    }
    // Random bit patterns, and random doubles of the fast path's range.
    {
        const std::uint64_t n = quick ? 100000 : 10000000;
        auto bits = [&] { return std::bit_cast<double>(random()); };
        for (std::uint64_t k = shard.begin(n); k < shard.end(n); k += valueSlots)
            check(path, filler.next(bits, randomInt));
        for (std::uint64_t k = shard.begin(n); k < shard.end(n); k += valueSlots)
            check(path, filler.next(fast, randomInt));
    }
    // Ties of the twelfth decimal across the fast range, and messages that read as fast values
    // under the mirrored mask too, under every mask.
    {
        const std::uint64_t n = quick ? 70000 : 7000000;
        auto tie = [&] { return tieDouble(random); };
        for (std::uint64_t k = shard.begin(n); k < shard.end(n); k += valueSlots)
            check(path, filler.next(tie, randomInt));
        for (std::uint64_t k = shard.begin(n); k < shard.end(n); k += valueSlots)
            check(path, chameleon(random, static_cast<int>(k / valueSlots % (paramMask + 1))));
    }
    // Every 32-bit int, six to a message, beside a double of the fast path's range in each slot.
    {
        const std::uint64_t n = std::uint64_t{1} << 32;
        const std::uint64_t step = quick ? 65521 : 1;
        std::uint64_t at = shard.begin(n);
        const std::uint64_t last = shard.end(n);
        auto every = [&] {
            const auto value = static_cast<std::uint32_t>(at < last ? at : 0);
            at += step;
            return std::bit_cast<std::int32_t>(value);
        };
        Filler oneDouble;
        int slot = 0;
        while (at < last) {  // every() moves at
            oneDouble.nextMask = 1 << slot;
            check(path, oneDouble.next(fast, every));
            slot = (slot + 1) % valueSlots;
        }
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    bool quick = false;
    Shard shard;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--shard" && i + 1 < argc &&
                 std::sscanf(argv[++i], "%" SCNu64 "/%" SCNu64, &shard.index, &shard.count) == 2 &&
                 shard.index < shard.count)
            continue;
        else {
            std::fprintf(stderr, "Usage: vector_check [--quick] [--shard I/N]\n");
            return 2;
        }
    }
    std::vector<Checked> paths;
    std::vector<std::string> notRun;
#if MSGSTREAM_VECTOR_PATHS
    // Each vector path of the table, run where glibc's record allows its every feature; where it
    // does not, whether the CPU lacks a feature or the record masks one (a tunable, or a system
    // that does not keep its state).
    for (const PathRow& row : pathRows) {
        if (row.path == Path::baseline)
            continue;
        std::string why;
        for (int i = 0; i < row.featureCount && why.empty(); ++i)
            if (!x86_cpu_present(row.features[i].index))
                why = std::string("this CPU lacks ") + row.features[i].name;
        for (int i = 0; i < row.featureCount && why.empty(); ++i)
            if (!featureActive(row.features[i]))
                why = std::string("glibc's record masks ") + row.features[i].name;
        const bool runs = pathAllowed(row);
        if (!runs)
            notRun.push_back(std::string(row.name) + ": not run: " + why);
        if (row.path == Path::avx512)
            paths.push_back({row.name, runs, avx512::printValues, avx512::copyText});
        else
            paths.push_back({row.name, runs, avx2::printValues, avx2::copyText});
    }
#else
    // Another host, C library or a build without them: nothing is missing, there is nothing to
    // check, strict or not.
    std::printf("this build has no vector paths\n");
    return 77;
#endif
    const bool strict = std::getenv("MSGSTREAM_STRICT_TESTS") != nullptr;
    bool failed = false, ran = false;
    for (const std::string& line : notRun) {
        std::printf("%s\n", line.c_str());
        failed |= strict;
    }
    for (Checked& path : paths) {
        if (!path.runs)
            continue;
        checkPath(path, quick, shard);
        ran = true;
        std::printf("%" PRIu64 " %s values in %" PRIu64 " messages, %" PRIu64
                    " left to the printer table, %" PRIu64 " texts, %" PRIu64 " differences\n",
                    path.values, path.name, path.messages, path.left, path.texts, path.differences);
        failed |= path.differences > 0;
    }
    if (failed)
        return 1;
    return ran ? 0 : 77;
}
