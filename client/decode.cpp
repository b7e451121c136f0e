// Reads a message stream and prints what it carries.
#include "client/decode.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "format/format.h"
#include "stream/stream.h"

namespace {

constexpr int maxMessage = 1 + valueSlots * doubleSize;  // a header and seven doubles

// Prints one value from its wire bytes, on a line of its own.
char* printValue(char* out, bool isDouble, const unsigned char* wire)
{
    out = isDouble ? formatDouble(out, doubleFromWire(wire)) : formatInt(out, intFromWire(wire));
    *out++ = '\n';
    return out;
}

}  // namespace

bool decode(std::streambuf& in, std::streambuf& out)
{
    std::int64_t count = 0;  // 64 bits: a stream past 2 GiB is an ordinary file
    bool written = true;
    unsigned char bytes[maxTextLength > maxMessage ? maxTextLength : maxMessage];
    // What is printed is composed here and handed to out in large pieces.
    char printed[1 << 15];
    char* end = printed;
    constexpr int widestMessage = valueSlots * (maxDoubleText + 1);  // seven values, at their widest
    static_assert(widestMessage > maxTextLength + 1 && widestMessage > 64, "room for a text or a report");

    auto hand = [&] {
        const std::streamsize n = end - printed;
        written = written && out.sputn(printed, n) == n;
        end = printed;
    };
    // Takes the next n bytes; false when the input ends first or output has failed. Before a
    // read that may block, what is printed so far goes out, so that a slow pipe shows each item
    // as soon as its last byte is in.
    auto take = [&](int n) {
        if (n == 1 && in.in_avail() > 0) {  // a header: the commonest take, and the cheapest
            bytes[0] = static_cast<unsigned char>(in.sbumpc());
            ++count;
            return written;
        }
        if (in.in_avail() >= n) {  // all there already: no read, so nothing to hand over first
            in.sgetn(reinterpret_cast<char*>(bytes), n);
            count += n;
            return written;
        }
        for (int i = 0; i < n; ++i) {
            if (in.in_avail() <= 0) {
                hand();
                written = written && out.pubsync() == 0;
            }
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
    // Makes room for one more item at end.
    auto room = [&] {
        if (printed + sizeof printed - end < widestMessage)
            hand();
    };
    // The last line, and everything before it, out.
    auto report = [&](const char* format) {
        room();
        const int n = std::snprintf(end, widestMessage, format, static_cast<long long>(count));
        if (n < 0 || n >= widestMessage)
            return false;
        end += n;
        hand();
        return written && out.pubsync() == 0;
    };

    while (take(1)) {
        const Header header = classify(bytes[0]);
        if (header.kind == Kind::end) {
            in.pubsync();  // a file is left just past the marker, for whoever reads it next
            return report("\nRead %lld bytes from standard input.\n");
        }
        room();
        if (header.kind == Kind::text) {
            if (!take(header.param))
                break;
            // Printed as a C string: a NUL byte cuts the line short.
            const void* nul = std::memchr(bytes, 0, header.param);
            const std::size_t shown = nul ? static_cast<const unsigned char*>(nul) - bytes : header.param;
            std::memcpy(end, bytes, shown);
            end += shown;
            *end++ = '\n';
            continue;
        }
        const int size = valuesSize(header.param);
        if (in.in_avail() >= size) {
            // The whole message is in: its seven values in one step.
            take(size);
            const unsigned char* wire = bytes;
            for (int slot = 0, mask = header.param; slot < valueSlots; ++slot, mask >>= 1) {
                end = printValue(end, mask & 1, wire);
                wire += mask & 1 ? doubleSize : intSize;
            }
            continue;
        }
        // The message straddles a read: each value is printed as soon as it is whole.
        bool whole = true;
        for (int slot = 0, mask = header.param; slot < valueSlots && whole; ++slot, mask >>= 1) {
            whole = take(mask & 1 ? doubleSize : intSize);
            if (whole)
                end = printValue(end, mask & 1, bytes);
        }
        if (!whole)
            break;
    }
    if (!written)
        return false;
    return report("Unexpected EOF at byte %lld.\n");
}
