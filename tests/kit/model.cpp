// The generator written out a second time, apart from its code, from HACKING.md's description of
// the run, the stream and the log: the draw order, the constants, the wire bytes, and the log's lines in
// the printf formats that they read as (printf itself writes them here). Its doubles are worked out
// digit by digit, so that the model holds every host to the same bytes.
#include "tests/kit/model.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

std::string bits(unsigned byte)
{
    std::string text;
    for (int bit = 7; bit >= 0; --bit)
        text += byte >> bit & 1 ? '1' : '0';
    return text;
}

// A number in binary, fixed point: digit i weighs 2^(13 - i), from 2^13 down to 2^-110.
constexpr int places = 124;
using Binary = std::array<int, places>;

// x rounded to 53 significant digits, ties to even, with `beyond` telling whether anything
// nonzero follows its last digit; as a double, which holds it exactly.
double rounded(const Binary& x, bool beyond)
{
    int lead = 0;
    while (lead < places && x[lead] == 0)
        ++lead;
    if (lead == places)
        return 0.0;
    std::uint64_t m = 0;
    for (int i = lead; i < lead + 53; ++i)
        m = m << 1 | static_cast<unsigned>(x[i]);
    bool later = beyond;
    for (int i = lead + 54; i < places; ++i)
        later = later || x[i] != 0;
    if (x[lead + 53] && (later || (m & 1)))
        ++m;  // may reach 2^53, which is still exact
    return std::ldexp(static_cast<double>(m), 13 - (lead + 52));
}

Binary binaryOf(double value)
{
    Binary x{};
    int exponent;
    const double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent, exactly
    auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    for (int i = 0; i < 53; ++i)
        x[13 - (exponent - 1) + i] = static_cast<int>(m >> (52 - i) & 1);
    return x;
}

template <typename... Args>
std::string format(const char* format, Args... args)
{
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

// whole + b / 32767.0 as double arithmetic gives it, each operation rounded once: by long division
// and schoolbook addition in binary digits, so that no host's floating point takes part.
double generatorDouble(unsigned whole, unsigned b)
{
    Binary quotient{};
    unsigned rest = b;
    for (int i = 14; i < places; ++i) {  // 2^-1 on
        rest *= 2;
        quotient[i] = rest >= 32767;
        rest -= quotient[i] ? 32767 : 0;
    }
    const double q = rounded(quotient, rest != 0);
    Binary sum = q == 0.0 ? Binary{} : binaryOf(q);
    int carry = 0;
    for (int i = places - 1; i >= 0; --i) {
        const int digit = sum[i] + (i <= 13 ? static_cast<int>(whole >> (13 - i) & 1) : 0) + carry;
        sum[i] = digit & 1;
        carry = digit >> 1;
    }
    return rounded(sum, false);
}

Transmission model(std::uint32_t seed, std::optional<long long> count)
{
    std::mt19937 engine(seed);
    auto draw = [&engine] { return static_cast<unsigned>(engine() >> 17); };
    Transmission out;
    std::string& stream = out.stream;
    std::string& log = out.log;
    std::size_t streamFlushed = 0, logFlushed = 0;
    auto flushStream = [&] {
        out.flushes.push_back({false, stream.size() - streamFlushed});
        streamFlushed = stream.size();
    };
    auto flushLog = [&] {
        out.flushes.push_back({true, log.size() - logFlushed});
        logFlushed = log.size();
    };

    const unsigned r = draw();
    const long long messages = count ? *count : r % 1000;
    for (long long m = 0; m < messages; ++m) {
        if (draw() % 2 == 1) {
            const unsigned mask = draw() % 128;
            stream += static_cast<char>(mask);
            flushStream();
            log += format("%s\n", bits(mask).c_str());
            flushLog();
            for (int slot = 0; slot < 7; ++slot) {
                if (mask >> slot & 1) {
                    const unsigned a = draw();
                    const unsigned b = draw();
                    const double value = generatorDouble(a % 10000, b);
                    std::uint64_t pattern;
                    std::memcpy(&pattern, &value, sizeof pattern);
                    unsigned char wire[8];
                    for (int i = 0; i < 8; ++i)
                        wire[i] = pattern >> (56 - 8 * i) & 0xFF;
                    log += format("Sending double = %.12f (0x%02x%02x%02x%02x%02x%02x%02x%02x)\n", value,
                                  wire[0], wire[1], wire[2], wire[3], wire[4], wire[5], wire[6], wire[7]);
                    for (unsigned char byte : wire) {
                        stream += static_cast<char>(byte);
                        log += format("%02x  ", byte);
                    }
                } else {
                    const unsigned v = draw();
                    const unsigned char wire[4] = {
                        static_cast<unsigned char>(v >> 16 & 0xFF), static_cast<unsigned char>(v >> 8 & 0xFF),
                        static_cast<unsigned char>(v >> 24 & 0xFF), static_cast<unsigned char>(v & 0xFF)};
                    log += format("Sending int = %d (%#010x)\n", static_cast<int>(v), v);
                    for (int i = 0; i < 4; ++i) {
                        stream += static_cast<char>(wire[i]);
                        log += format(i < 3 ? "%02x " : "%02x", wire[i]);
                    }
                }
                log += "\n";
                flushStream();
                flushLog();
            }
        } else {
            unsigned n = 0;
            while (n == 0)  // the end marker's byte is never a text header
                n = draw() % 128;
            stream += static_cast<char>(0x80 + n);
            flushStream();
            log += format("%s (%d characters)\n", bits(0x80 + n).c_str(), static_cast<int>(n));
            flushLog();
            for (unsigned i = 0; i < n; ++i) {
                const char c = static_cast<char>(draw() % 95 + 32);
                stream += c;
                flushStream();
                log += c;
                flushLog();
            }
            log += "\n";
            flushLog();
        }
        log += "\n";
        flushLog();
    }
    stream += '\x80';
    flushStream();
    log += "10000000";
    flushLog();
    return out;
}

std::optional<Transmission> modelOf(const std::string& stream, std::optional<long long> count,
                                    std::int64_t first, std::int64_t last)
{
    for (std::int64_t t = first; t <= last; ++t) {
        Transmission candidate = model(static_cast<std::uint32_t>(t), count);
        if (candidate.stream == stream)
            return candidate;
    }
    return std::nullopt;
}
