// Reads a message stream and prints what it carries.
#include "client/decode.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>

#include "stream/stream.h"

bool decode(std::streambuf& in, std::streambuf& out)
{
    std::int64_t count = 0;  // 64 bits: a stream past 2 GiB is an ordinary file
    bool written = true;
    unsigned char bytes[maxTextLength];
    char line[400];  // the widest line: a double near its maximum, 309 digits before the point

    // Takes the next n bytes; false when the input ends first or output has failed. Before a
    // read that may block, what is printed so far goes out, so that a slow pipe shows each item
    // as soon as its last byte is in.
    auto take = [&](int n) {
        if (in.in_avail() >= n) {  // all there already: no read, so nothing to hand over first
            in.sgetn(reinterpret_cast<char*>(bytes), n);
            count += n;
            return written;
        }
        for (int i = 0; i < n; ++i) {
            if (in.in_avail() <= 0 && out.pubsync() == -1)
                written = false;
            if (!written)
                return false;
            const int c = in.sbumpc();
            if (c == std::streambuf::traits_type::eof())
                return false;
            bytes[i] = static_cast<unsigned char>(c);
            ++count;
        }
        return true;
    };
    auto put = [&](const char* text, std::size_t n) {
        written =
            written && out.sputn(text, static_cast<std::streamsize>(n)) == static_cast<std::streamsize>(n);
    };

    while (take(1)) {
        const Header header = classify(bytes[0]);
        if (header.kind == Kind::end) {
            in.pubsync();  // a file is left just past the marker, for whoever reads it next
            const int n = std::snprintf(line, sizeof line, "\nRead %lld bytes from standard input.\n",
                                        static_cast<long long>(count));
            if (n < 0 || n >= static_cast<int>(sizeof line))
                return false;
            put(line, n);
            return written && out.pubsync() == 0;
        }
        if (header.kind == Kind::text) {
            if (!take(header.param))
                break;
            // Printed as a C string: a NUL byte cuts the line short.
            const void* nul = std::memchr(bytes, 0, header.param);
            const std::size_t shown = nul ? static_cast<const unsigned char*>(nul) - bytes : header.param;
            std::memcpy(line, bytes, shown);
            line[shown] = '\n';
            put(line, shown + 1);
            continue;
        }
        bool whole = true;
        for (int slot = 0, mask = header.param; slot < valueSlots; ++slot, mask >>= 1) {
            const bool isDouble = mask & 1;
            whole = take(isDouble ? doubleSize : intSize);
            if (!whole)
                break;
            // to_chars gives the digits of %.12f and %d, correctly rounded, without printf's cost.
            const std::to_chars_result printed =
                isDouble ? std::to_chars(line, std::end(line) - 1, doubleFromWire(bytes),
                                         std::chars_format::fixed, 12)
                         : std::to_chars(line, std::end(line) - 1, intFromWire(bytes));
            if (printed.ec != std::errc())  // cannot happen: line holds the widest value and more
                return false;
            char* end = printed.ptr;
            *end++ = '\n';
            put(line, end - line);
        }
        if (!whole)
            break;
    }
    if (!written)
        return false;
    const int n =
        std::snprintf(line, sizeof line, "Unexpected EOF at byte %lld.\n", static_cast<long long>(count));
    if (n < 0 || n >= static_cast<int>(sizeof line))
        return false;
    put(line, n);
    return written && out.pubsync() == 0;
}
