// Reads a message stream and prints what it carries.
#include "client/decode.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "format/format.h"
#include "stream/stream.h"

namespace {

// Prints one value from its wire bytes, on a line of its own.
char* printValue(char* out, bool isDouble, const unsigned char* wire)
{
    out = isDouble ? formatDouble(out, doubleFromWire(wire)) : formatInt(out, intFromWire(wire));
    *out++ = '\n';
    return out;
}

// Prints a whole numbers message, slot by slot. One of these per type mask, chosen by one
// lookup, so that the type of each value is known when it is compiled: a random mask then costs
// one mispredicted call instead of a mispredicted branch at every other value.
template <int mask, int slot = 0>
char* printMessage(char* out, const unsigned char* wire)
{
    if constexpr (slot == valueSlots) {
        return out;
    } else {
        constexpr bool isDouble = mask >> slot & 1;
        if constexpr (isDouble)
            out = formatDouble(out, doubleFromWire(wire));
        else
            out = formatInt(out, intFromWire(wire));
        *out++ = '\n';
        return printMessage<mask, slot + 1>(out, wire + (isDouble ? doubleSize : intSize));
    }
}

using Printer = char* (*)(char*, const unsigned char*);

template <std::size_t... masks>
constexpr std::array<Printer, sizeof...(masks)> printers(std::index_sequence<masks...>)
{
    return {&printMessage<masks>...};
}

constexpr auto printerOf = printers(std::make_index_sequence<paramMask + 1>());

}  // namespace

bool decode(std::streambuf& in, std::streambuf& out)
{
    std::int64_t count = 0;  // bytes decoded; 64 bits, as a stream past 2 GiB is an ordinary file
    bool written = true;

    // Input taken from in but not yet decoded lies in [at, last).
    unsigned char input[1 << 16];
    unsigned char* at = input;
    unsigned char* last = input;

    // What is printed is composed at end and handed to out in large pieces.
    constexpr int widestItem = valueSlots * (maxDoubleText + 1);  // seven values at their widest
    static_assert(widestItem > maxTextLength + 1 && widestItem > 64, "room for a text or a report");
    char printed[1 << 15];
    char* end = printed;
    auto hand = [&] {
        const std::streamsize n = end - printed;
        written = written && out.sputn(printed, n) == n;
        end = printed;
    };
    // Room for one more item at end.
    auto room = [&] {
        if (printed + sizeof printed - end < widestItem)
            hand();
    };

    // Makes n bytes from at available, reading more; false when the input ends first or output
    // has failed. Before a read that may block, what is printed so far goes out, so that a slow
    // pipe shows each item as soon as its last byte is in.
    auto refill = [&](std::ptrdiff_t n) {
        while (last - at < n) {
            // The part of the item that is in, under one message, moves to the front (the modulo
            // only shows the compiler that bound).
            const auto kept = static_cast<std::size_t>(last - at) % sizeof input;
            std::memmove(input, at, kept);
            at = input;
            last = input + kept;
            if (in.in_avail() <= 0) {
                hand();
                written = written && out.pubsync() == 0;
                if (!written)
                    return false;
            }
            const std::streamsize got = in.sgetn(reinterpret_cast<char*>(last), input + sizeof input - last);
            if (got <= 0)
                return false;
            last += got;
        }
        return written;
    };
    auto need = [&](std::ptrdiff_t n) { return last - at >= n ? written : refill(n); };
    // The last line, and everything before it, out.
    auto report = [&](const char* format) {
        room();
        const int n = std::snprintf(end, widestItem, format, static_cast<long long>(count));
        if (n < 0 || n >= widestItem)
            return false;
        end += n;
        hand();
        return written && out.pubsync() == 0;
    };

    while (need(1)) {
        room();
        const Header header = classify(*at);
        if (header.kind == Kind::end) {
            ++count;
            // Nothing after the marker is taken: what was read ahead goes back, so that a file is
            // left just past the marker, for whoever reads it next.
            in.pubseekoff(-(last - at - 1), std::ios_base::cur, std::ios_base::in);
            return report("\nRead %lld bytes from standard input.\n");
        }
        if (header.kind == Kind::text) {
            if (!need(1 + header.param))
                break;
            // Printed as a C string: a NUL byte cuts the line short.
            const void* nul = std::memchr(at + 1, 0, header.param);
            const std::ptrdiff_t shown =
                nul ? static_cast<const unsigned char*>(nul) - (at + 1) : header.param;
            std::memcpy(end, at + 1, shown);
            end[shown] = '\n';
            end += shown + 1;
            at += 1 + header.param;
            count += 1 + header.param;
            continue;
        }
        const int size = valuesSize(header.param);
        if (last - at > size) {
            // The whole message is in: its seven values in one step.
            end = printerOf[header.param](end, at + 1);
            at += 1 + size;
            count += 1 + size;
            continue;
        }
        // The message straddles a read: each value is printed as soon as it is whole.
        ++at;
        ++count;
        bool whole = true;
        for (int slot = 0, mask = header.param; slot < valueSlots && whole; ++slot, mask >>= 1) {
            const int valueSize = mask & 1 ? doubleSize : intSize;
            whole = need(valueSize);
            if (whole) {
                end = printValue(end, mask & 1, at);
                at += valueSize;
                count += valueSize;
            }
        }
        if (!whole)
            break;
    }
    if (!written)
        return false;
    count += last - at;  // the bytes of the item that the input cut short were read all the same
    return report("Unexpected EOF at byte %lld.\n");
}
