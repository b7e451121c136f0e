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

// What a step of the decoder came to: it goes on; it met the end marker; the input ended, and so
// the stream is cut short; or a read or a write failed.
enum class Step { ok, endMarker, ended, readFailed, writeFailed };

// Input taken from the source but not yet decoded lies in [at, last). Every byte before at has
// been read, and so has every byte moved out of the window before it. Reads fill the window up
// to windowSize; the bytes after it are there for a text's fixed copy.
constexpr std::ptrdiff_t windowSize = 1 << 20;
struct Input {
    std::int64_t count() const { return moved + (at - window); }  // 64 bits: 2 GiB is a plain file

    const Source& from;
    unsigned char* window;  // windowSize + textCopy bytes
    unsigned char* at = window;
    unsigned char* last = window;
    std::int64_t moved = 0;
};

// What is printed is composed in [printed, end) and handed to the sink in large pieces.
struct Output {
    const Sink& to;
    char* printed;  // printBuffer bytes
    char* end = printed;
};

constexpr int widestItem = valueSlots * (maxDoubleText + 1);  // seven values at their widest
static_assert(widestItem > maxTextLength + 1 && widestItem > 64, "room for a text or a report");

// Everything printed so far, out, as the piece that it is.
Step flush(Output& out, Fill fill)
{
    const bool written = out.to.write(out.to.context, out.printed, out.end - out.printed, fill);
    out.end = out.printed;
    return written ? Step::ok : Step::writeFailed;
}

// Room for one more item at end.
Step makeRoom(Output& out)
{
    return out.printed + printBuffer - out.end < widestItem ? flush(out, Fill::full) : Step::ok;
}

// Reads until n bytes from at are in. Before a read that would wait, what is printed so far goes
// out, so that a slow pipe shows each item before the decoder waits for the next; input that is
// there already is decoded first, so that a fast one goes out in full pieces. Once the output has
// failed, nothing more is read.
[[gnu::noinline]] Step refill(Input& in, Output& out, std::ptrdiff_t n)  // rare: keeps need small
{
    while (in.last - in.at < n) {
        // The part of the item that is in, under one message, moves to the front.
        const std::ptrdiff_t kept = in.last - in.at;
        in.moved += in.at - in.window;
        std::memmove(in.window, in.at, kept);
        in.at = in.window;
        in.last = in.window + kept;
        if (!in.from.ready(in.from.context) && flush(out, Fill::partial) != Step::ok)
            return Step::writeFailed;
        const std::ptrdiff_t got = in.from.read(in.from.context, in.last, in.window + windowSize - in.last);
        if (got <= 0)
            return got == 0 ? Step::ended : Step::readFailed;
        in.last += got;
    }
    return Step::ok;
}

// Whether n bytes from at are in, reading more if they are not yet.
Step need(Input& in, Output& out, std::ptrdiff_t n)
{
    return in.last - in.at >= n ? Step::ok : refill(in, out, n);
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
// instruction. A copy and then memchr would run fewer instructions, but memchr's loop branches
// on the length, which a random length mispredicts: measured, that is the slower.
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
Step printText(Input& in, Output& out, int length)
{
    if (const Step step = need(in, out, 1 + length); step != Step::ok)
        return step;
    const unsigned char* text = in.at + 1;
    const bool cut = copyText(out.end, text, length);
    out.end += cut ? static_cast<const unsigned char*>(std::memchr(text, 0, length)) - text : length;
    *out.end++ = '\n';
    in.at += 1 + length;
    return Step::ok;
}

// A numbers message whose bytes straddle a read: each value is printed as soon as it is whole.
Step printStraddling(Input& in, Output& out, int mask)
{
    for (int slot = 0; slot < valueSlots; ++slot, mask >>= 1) {
        const bool isDouble = mask & 1;
        const int size = isDouble ? doubleSize : intSize;
        if (const Step step = need(in, out, size); step != Step::ok)
            return step;
        out.end = isDouble ? printValue<double>(out.end, in.at) : printValue<std::int32_t>(out.end, in.at);
        in.at += size;
    }
    return Step::ok;
}

// A numbers message after its header: in one step when all of it is in.
Step printNumbers(Input& in, Output& out, int mask)
{
    ++in.at;
    const int size = valuesSize(mask);
    if (in.last - in.at < size)
        return printStraddling(in, out, mask);
    out.end = printerOf[mask](out.end, in.at);
    in.at += size;
    return Step::ok;
}

// The message whose header is next, printed; the end marker is only stepped over.
Step printNext(Input& in, Output& out)
{
    if (const Step step = need(in, out, 1); step != Step::ok)
        return step;
    if (const Step step = makeRoom(out); step != Step::ok)
        return step;
    const Header header = classify(*in.at);
    switch (header.kind) {
    case Kind::end:
        ++in.at;
        return Step::endMarker;
    case Kind::text:
        return printText(in, out, header.param);
    case Kind::numbers:
        break;
    }
    return printNumbers(in, out, header.param);
}

// The last line, and everything before it, out.
Decoded report(Output& out, const char* format, std::int64_t count)
{
    if (makeRoom(out) != Step::ok)
        return Decoded::writeFailed;
    out.end += std::snprintf(out.end, widestItem, format, static_cast<long long>(count));
    return flush(out, Fill::partial) == Step::ok ? Decoded::done : Decoded::writeFailed;
}

}  // namespace

Decoded decode(const Source& in, const Sink& out)
{
    // Static, not on the stack, so that a small stack limit holds the decoder; zero-initialised
    // storage is touched only where it is used, so a small stream costs a few pages.
    static unsigned char window[windowSize + textCopy];
    static char printed[printBuffer];
    Input input{in, window};
    Output output{out, printed};
    Step step;
    do
        step = printNext(input, output);
    while (step == Step::ok);

    switch (step) {
    case Step::endMarker:
        // Nothing after the marker is taken: what was read ahead goes back, so that a file is left
        // just past the marker, for whoever reads it next.
        in.giveBack(in.context, input.last - input.at);
        return report(output, "\nRead %lld bytes from standard input.\n", input.count());
    case Step::readFailed:
        // What was decoded before the failure is printed, with no report: the stream neither ended
        // nor was cut.
        return flush(output, Fill::partial) == Step::ok ? Decoded::readFailed : Decoded::writeFailed;
    case Step::writeFailed:
        return Decoded::writeFailed;
    case Step::ok:
    case Step::ended:
        break;
    }
    input.at = input.last;  // the bytes of the item that the input cut short were read all the same
    return report(output, "Unexpected EOF at byte %lld.\n", input.count());
}
