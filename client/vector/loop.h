// The decoder's loop, included once per path (baseline, AVX2, AVX-512) inside the path's
// namespace and target region, after the path's printValues and copyText: each path's loop takes
// them inline, and everything else it calls is defined once, before the regions. No include
// guard: each inclusion is another copy.

// A text whose bytes are all in, after its header, printed at end as a C string: a NUL byte cuts
// the line short. Returns the line's end.
MSGSTREAM_PART char* printWholeText(char* end, const unsigned char* text, int length)
{
    end += copyText(end, text, length);
    *end++ = '\n';
    return end;
}

// A numbers message whose bytes are all in, after its header, printed at end by the path if it
// takes the message, by the printer table if not. Returns the text's end.
MSGSTREAM_PART char* printWholeNumbers(char* end, const unsigned char* values, int mask)
{
    char* const printed = printValues(end, values, mask);
    return printed ? printed : printerOf[mask](end, values);
}

// A text after its header.
Step printText(Input& in, Output& out, int length)
{
    if (const Step step = need(in, out, 1 + length); step != Step::ok)
        return step;
    out.end = printWholeText(out.end, in.at + 1, length);
    in.at += 1 + length;
    return Step::ok;
}

// A numbers message after its header: in one step when all of it is in.
Step printNumbers(Input& in, Output& out, int mask)
{
    ++in.at;
    const int size = valuesSize(mask);
    if (in.last - in.at < size)
        return printStraddling(in, out, mask);
    out.end = printWholeNumbers(out.end, in.at, mask);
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

// Every message up to the end marker, the input's end or a failure. While the window holds a
// whole message of any kind and the output has room for the widest item, the messages go by the
// inner loop, which needs neither a read nor a flush and keeps the input's place and the output's
// end in registers: kept in the structures, they would be stored and loaded again at every message,
// since a store of printed text could be to them. The rest go one at a time by printNext, which
// reads and flushes where it must: each message is read and flushed where it would be without
// the inner loop.
Step run(Input& in, Output& out)
{
    for (;;) {
        const unsigned char* const last = in.last;
        const char* const full = out.printed + printBuffer - widestItem;
        unsigned char* at = in.at;
        char* end = out.end;
        while (last - at >= wholeMessage && end <= full) {
            const Header header = classify(*at);
            if (header.kind == Kind::text) {
                end = printWholeText(end, at + 1, header.param);
                at += 1 + header.param;
            } else if (header.kind == Kind::numbers) {
                end = printWholeNumbers(end, at + 1, header.param);
                at += 1 + valuesSize(header.param);
            } else {
                break;
            }
        }
        in.at = at;
        out.end = end;
        if (const Step step = printNext(in, out); step != Step::ok)
            return step;
    }
}

// The path's printer alone, for the tests, which call it from outside the path's region: the loop
// keeps printValues inline, which a second caller outside the region could not take.
[[gnu::noinline]] char* printMessage(char* out, const unsigned char* wire, int mask)
{
    return printValues(out, wire, mask);
}
