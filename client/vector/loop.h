// The decoder's loop, included once per path (baseline, AVX2, AVX-512) inside the path's
// namespace and target region, after the path's printValues and copyText: each path's loop takes
// them inline, and everything else it calls is defined once, before the regions. No include
// guard: each inclusion is another copy.

// A text after its header, printed as a C string: a NUL byte cuts the line short.
Step printText(Input& in, Output& out, int length)
{
    if (const Step step = need(in, out, 1 + length); step != Step::ok)
        return step;
    out.end += copyText(out.end, in.at + 1, length);
    *out.end++ = '\n';
    in.at += 1 + length;
    return Step::ok;
}

// A numbers message after its header: in one step when all of it is in, by the path if it takes
// the message, by the printer table if not.
Step printNumbers(Input& in, Output& out, int mask)
{
    ++in.at;
    const int size = valuesSize(mask);
    if (in.last - in.at < size)
        return printStraddling(in, out, mask);
    char* const end = printValues(out.end, in.at, mask);
    out.end = end ? end : printerOf[mask](out.end, in.at);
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

// Every message up to the end marker, the input's end or a failure.
Step run(Input& in, Output& out)
{
    Step step;
    do
        step = printNext(in, out);
    while (step == Step::ok);
    return step;
}

// The path's printer alone, for the tests, which call it from outside the path's region: the loop
// keeps printValues inline, which a second caller outside the region could not take.
[[gnu::noinline]] char* printMessage(char* out, const unsigned char* wire, int mask)
{
    return printValues(out, wire, mask);
}
