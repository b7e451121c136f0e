// The transmission log's line formats.
#include "server/log.h"

#include <cstdio>

#include "stream/stream.h"

const char* toBinary(unsigned char byte)
{
    static char digits[9];
    for (int bit = 0; bit < 8; ++bit)
        digits[bit] = byte & (0x80 >> bit) ? '1' : '0';
    digits[8] = '\0';
    return digits;
}

namespace {

// Appends one printf conversion at out. logChunk holds the widest lines of any value, so a count
// past end would be a fault in this file; even then the text is cut, never written past end.
template <typename... Args>
char* put(char* out, char* end, const char* format, Args... args)
{
    const int n = std::snprintf(out, end - out, format, args...);
    if (n < 0)
        return out;
    return n < end - out ? out + n : end - 1;
}

}  // namespace

char* logNumbersHeader(char* out, unsigned char header)
{
    return put(out, out + logChunk, "%s\n", toBinary(header));
}

char* logTextHeader(char* out, unsigned char header, int length)
{
    return put(out, out + logChunk, "%s (%d characters)\n", toBinary(header), length);
}

char* logDouble(char* out, double value, const unsigned char* wire)
{
    char* end = out + logChunk;
    out = put(out, end, "Sending double = %.12f (0x%02x%02x%02x%02x%02x%02x%02x%02x)\n", value, wire[0],
              wire[1], wire[2], wire[3], wire[4], wire[5], wire[6], wire[7]);
    for (int i = 0; i < doubleSize; ++i)
        out = put(out, end, "%02x  ", wire[i]);
    return put(out, end, "\n");
}

char* logInt(char* out, std::int32_t value, const unsigned char* wire)
{
    char* end = out + logChunk;
    // The alternate form gives 0 no 0x prefix, so an int of 0 logs as 0000000000.
    out = put(out, end, "Sending int = %d (%#010x)\n", value, static_cast<unsigned>(value));
    return put(out, end, "%02x %02x %02x %02x\n", wire[0], wire[1], wire[2], wire[3]);
}
