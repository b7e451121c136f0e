// Reads a message stream and prints what it carries.
#include "client/decode.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "client/vector/arithmetic.h"
#include "client/vector/paths.h"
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

// The bytes of the longest message of either kind, its header's included: the longest text's.
constexpr int wholeMessage = 1 + maxTextLength;
static_assert(wholeMessage >= 1 + valueSlots * doubleSize, "no numbers message is longer");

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
        // With nothing printed yet, as before the first read, there is nothing to ask about.
        const bool printed = out.end != out.printed;
        if (printed && !in.from.ready(in.from.context) && flush(out, Fill::partial) != Step::ok)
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

// The last line, and everything before it, out.
Decoded report(Output& out, const char* format, std::int64_t count)
{
    if (makeRoom(out) != Step::ok)
        return Decoded::writeFailed;
    out.end += std::snprintf(out.end, widestItem, format, static_cast<long long>(count));
    return flush(out, Fill::partial) == Step::ok ? Decoded::done : Decoded::writeFailed;
}

// Each path's loop: the baseline everywhere, and where this build has them, the vector paths,
// each inside its target region.
#include "client/vector/baseline.h"
namespace baseline {
#include "client/vector/loop.h"  // NOLINT(readability-duplicate-include): a copy a path
}  // namespace baseline

#if MSGSTREAM_VECTOR_PATHS
MSGSTREAM_TARGET_BEGIN(MSGSTREAM_AVX2_TARGET)
#include "client/vector/avx2.h"
namespace avx2 {
#include "client/vector/loop.h"  // NOLINT(readability-duplicate-include): a copy a path
}  // namespace avx2
MSGSTREAM_TARGET_END

MSGSTREAM_TARGET_BEGIN(MSGSTREAM_AVX512_TARGET)
#include "client/vector/avx512.h"
namespace avx512 {
#include "client/vector/loop.h"  // NOLINT(readability-duplicate-include): a copy a path
}  // namespace avx512
MSGSTREAM_TARGET_END
#endif

// The loop of the best path that the CPU allows, chosen once a run.
Step run(Input& in, Output& out)
{
#if MSGSTREAM_VECTOR_PATHS
    switch (decoderPath()) {
    case Path::avx512:
        return avx512::run(in, out);
    case Path::avx2:
        return avx2::run(in, out);
    case Path::baseline:
        break;
    }
#endif
    return baseline::run(in, out);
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
    const Step step = run(input, output);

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

char* printByTable(char* out, const unsigned char* wire, int mask)
{
    return printerOf[mask](out, wire);
}

char* printByPath(char* out, const unsigned char* wire, int mask)
{
#if MSGSTREAM_VECTOR_PATHS
    switch (decoderPath()) {
    case Path::avx512:
        return avx512::printMessage(out, wire, mask);
    case Path::avx2:
        return avx2::printMessage(out, wire, mask);
    case Path::baseline:
        break;
    }
#endif
    return baseline::printMessage(out, wire, mask);
}
