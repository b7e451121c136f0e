// In-process fuzz target for the decoder: any bytes in, and the decoder's invariants checked on
// what comes out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "client/decode.h"

namespace {

// The widest line per input byte: a double of 8 bytes prints at most 324 characters
// (-DBL_MAX with twelve decimals), about 40.5 per byte. A report adds a line of its own.
constexpr std::size_t outputPerByte = 41;
constexpr std::size_t reportLine = 64;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The count that the last line reports, or -1 when that line is neither report. The end report
// also stands after an empty line of its own.
long long reported(const std::string& out, bool& atEndMarker)
{
    const std::size_t start = out.rfind('\n', out.size() - 2) + 1;  // npos + 1 is 0
    const std::string last = out.substr(start);
    long long count = -1;
    int used = 0;
    atEndMarker = false;
    if (std::sscanf(last.c_str(), "Unexpected EOF at byte %lld.%n", &count, &used) == 1 &&
        last.size() == static_cast<std::size_t>(used) + 1)
        return count;
    atEndMarker = true;
    if (std::sscanf(last.c_str(), "Read %lld bytes from standard input.%n", &count, &used) == 1 &&
        last.size() == static_cast<std::size_t>(used) + 1 && start >= 1 && out[start - 1] == '\n' &&
        (start == 1 || out[start - 2] == '\n'))
        return count;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::stringbuf in(std::string(reinterpret_cast<const char*>(data), size));
    std::stringbuf out;
    check(decode(in, out));
    const std::string text = out.str();
    check(text.size() <= outputPerByte * size + reportLine);
    check(text.size() >= 2 && text.back() == '\n');

    bool atEndMarker = false;
    const long long count = reported(text, atEndMarker);
    check(count >= 0 && static_cast<std::size_t>(count) <= size);
    if (atEndMarker)
        check(count >= 1 && data[count - 1] == 0x80);  // the marker is the last byte counted
    else
        check(static_cast<std::size_t>(count) == size);  // input runs out only at its end
    return 0;
}
