// Reads a message stream and prints what it carries.
#include "client/decode.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "format/format.h"
#include "stream/stream.h"

namespace {

// Prints one value from its wire bytes, on a line of its own.
template <typename Value>
char* printValue(char* out, const unsigned char* wire)
{
    if constexpr (std::is_same_v<Value, double>)
        out = formatDouble(out, doubleFromWire(wire));
    else
        out = formatInt(out, intFromWire(wire));
    *out++ = '\n';
    return out;
}

// Prints a whole numbers message, slot by slot. One of these per type mask, chosen by one
// lookup, so that the type of each value is known when it is compiled: a random mask then costs
// one mispredicted call instead of a mispredicted branch at every other value.
template <int mask, int slot = 0>
char* printMessage(char* out, const unsigned char* wire)
{
    if constexpr (slot == valueSlots)
        return out;
    else if constexpr (mask >> slot & 1)
        return printMessage<mask, slot + 1>(printValue<double>(out, wire), wire + doubleSize);
    else
        return printMessage<mask, slot + 1>(printValue<std::int32_t>(out, wire), wire + intSize);
}

using Printer = char* (*)(char*, const unsigned char*);

template <std::size_t... masks>
constexpr std::array<Printer, sizeof...(masks)> printers(std::index_sequence<masks...>)
{
    return {&printMessage<masks>...};
}

constexpr auto printerOf = printers(std::make_index_sequence<paramMask + 1>());

// A text is copied as a fixed maxTextLength + 1 bytes, whatever its length: no branch on it.
constexpr int textCopy = maxTextLength + 1;

// Input taken from the source but not yet decoded lies in [at, last). Every byte before at has
// been read, and so has every byte moved out of the window before it. Reads fill the window up
// to windowSize; the bytes after it are there for a text's fixed copy.
constexpr std::ptrdiff_t windowSize = 1 << 20;
struct Input {
    std::int64_t count() const { return moved + (at - window); }  // 64 bits: 2 GiB is a plain file

    Source& from;
    unsigned char* window;  // windowSize + textCopy bytes
    unsigned char* at = window;
    unsigned char* last = window;
    std::int64_t moved = 0;
    bool failed = false;  // a read failed, as opposed to the input's end
};

// What is printed is composed in [printed, end) and handed to the sink in large pieces.
constexpr std::ptrdiff_t outputSize = 1 << 18;
struct Output {
    Sink& to;
    char* printed;  // outputSize bytes
    char* end = printed;
    bool failed = false;
};

constexpr int widestItem = valueSlots * (maxDoubleText + 1);  // seven values at their widest
static_assert(widestItem > maxTextLength + 1 && widestItem > 64, "room for a text or a report");

// Everything printed so far, out.
void flush(Output& out)
{
    out.failed = out.failed || !out.to.write(out.printed, out.end - out.printed);
    out.end = out.printed;
}

// Room for one more item at end.
void makeRoom(Output& out)
{
    if (out.printed + outputSize - out.end < widestItem)
        flush(out);
}

// Reads until n bytes from at are in; false when the input ends or fails first, and when the
// output has failed, since nothing more is worth reading then. Before a read that may block, what
// is printed so far goes out, so that a slow pipe shows each item as soon as its last byte is in.
[[gnu::noinline]] bool refill(Input& in, Output& out, std::ptrdiff_t n)  // rare: keeps need small
{
    while (in.last - in.at < n) {
        // The part of the item that is in, under one message, moves to the front.
        const std::ptrdiff_t kept = in.last - in.at;
        in.moved += in.at - in.window;
        std::memmove(in.window, in.at, kept);
        in.at = in.window;
        in.last = in.window + kept;
        flush(out);
        if (out.failed)
            return false;
        const std::ptrdiff_t got = in.from.read(in.last, in.window + windowSize - in.last);
        if (got <= 0) {
            in.failed = got < 0;
            return false;
        }
        in.last += got;
    }
    return true;
}

// Whether n bytes from at are in, reading more if they are not yet.
bool need(Input& in, Output& out, std::ptrdiff_t n)
{
    return in.last - in.at >= n || refill(in, out, n);
}

// Byte j is 0xFF for j below textCopy and 0 after: from textCopy - n on, the mask of n bytes.
constexpr auto textMask = [] {
    std::array<unsigned char, std::size_t{2} * textCopy> bytes{};
    for (int j = 0; j < textCopy; ++j)
        bytes[j] = 0xFF;
    return bytes;
}();

// Copies a text's fixed span to out, and tells whether one of its first n bytes is NUL: sixteen
// bytes at a time, so that no branch depends on n. GCC and clang's vectors are SIMD where the
// target has it; unrolled by hand, since a compiler left to itself may copy with a slow string
// instruction. Paired on the 100 MB stream against a copy and memchr alone, which runs fewer
// instructions, memchr took 1.06 of this one's time (21 pairs), and this one 0.95 of memchr's
// (31 pairs).
bool copyText(char* out, const unsigned char* text, int n)
{
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    const unsigned char* mask = textMask.data() + textCopy - n;
    Bytes nul = {};
    auto chunk = [&](int i) {
        Bytes bytes, within;
        std::memcpy(&bytes, text + i, sizeof bytes);
        std::memcpy(out + i, &bytes, sizeof bytes);
        std::memcpy(&within, mask + i, sizeof within);
        nul |= (bytes == 0) & within;
    };
    static_assert(textCopy == 8 * sizeof(Bytes));
    chunk(0), chunk(16), chunk(32), chunk(48), chunk(64), chunk(80), chunk(96), chunk(112);
    std::uint64_t halves[2];
    std::memcpy(halves, &nul, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// A text after its header, printed as a C string: a NUL byte cuts the line short.
bool printText(Input& in, Output& out, int length)
{
    if (!need(in, out, 1 + length))
        return false;
    const unsigned char* text = in.at + 1;
    const bool cut = copyText(out.end, text, length);
    out.end += cut ? static_cast<const unsigned char*>(std::memchr(text, 0, length)) - text : length;
    *out.end++ = '\n';
    in.at += 1 + length;
    return true;
}

// A numbers message whose bytes straddle a read: each value is printed as soon as it is whole.
// False when the input ends before the last one.
bool printStraddling(Input& in, Output& out, int mask)
{
    for (int slot = 0; slot < valueSlots; ++slot, mask >>= 1) {
        const bool isDouble = mask & 1;
        const int size = isDouble ? doubleSize : intSize;
        if (!need(in, out, size))
            return false;
        out.end = isDouble ? printValue<double>(out.end, in.at) : printValue<std::int32_t>(out.end, in.at);
        in.at += size;
    }
    return true;
}

// A numbers message after its header: in one step when all of it is in.
bool printNumbers(Input& in, Output& out, int mask)
{
    ++in.at;
    const int size = valuesSize(mask);
    if (in.last - in.at < size)
        return printStraddling(in, out, mask);
    out.end = printerOf[mask](out.end, in.at);
    in.at += size;
    return true;
}

// The last line, and everything before it, out.
Decoded report(Output& out, const char* format, std::int64_t count)
{
    makeRoom(out);
    out.end += std::snprintf(out.end, widestItem, format, static_cast<long long>(count));
    flush(out);
    return out.failed ? Decoded::writeFailed : Decoded::done;
}

}  // namespace

Decoded decode(Source& in, Sink& out)
{
    // Static, not on the stack, so that a small stack limit holds the decoder; zero-initialised
    // storage is touched only where it is used, so a small stream costs a few pages.
    static unsigned char window[windowSize + textCopy];
    static char printed[outputSize];
    Input input{in, window};
    Output output{out, printed};
    bool whole = true;  // the last message was printed whole
    while (whole && !output.failed && need(input, output, 1)) {
        makeRoom(output);
        const Header header = classify(*input.at);
        if (header.kind == Kind::end) {
            ++input.at;
            // Nothing after the marker is taken: what was read ahead goes back, so that a file is
            // left just past the marker, for whoever reads it next.
            input.from.giveBack(input.last - input.at);
            return report(output, "\nRead %lld bytes from standard input.\n", input.count());
        }
        whole = header.kind == Kind::text ? printText(input, output, header.param)
                                          : printNumbers(input, output, header.param);
    }
    if (output.failed)
        return Decoded::writeFailed;
    if (input.failed) {
        flush(output);
        return output.failed ? Decoded::writeFailed : Decoded::readFailed;
    }
    input.at = input.last;  // the bytes of the item that the input cut short were read all the same
    return report(output, "Unexpected EOF at byte %lld.\n", input.count());
}
