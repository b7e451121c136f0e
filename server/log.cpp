// The transmission log's line formats.
#include "server/log.h"

#include <cstring>

#include "format/format.h"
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

// Appends a literal text of n characters, without its NUL.
template <std::size_t n>
char* text(char* out, const char (&literal)[n])
{
    std::memcpy(out, literal, n - 1);
    return out + n - 1;
}

char* bitString(char* out, unsigned char byte)
{
    std::memcpy(out, toBinary(byte), 8);
    return out + 8;
}

}  // namespace

// "%s\n"
char* logNumbersHeader(char* out, unsigned char header)
{
    out = bitString(out, header);
    *out++ = '\n';
    return out;
}

// "%s (%d characters)\n"
char* logTextHeader(char* out, unsigned char header, int length)
{
    out = bitString(out, header);
    out = text(out, " (");
    out = formatInt(out, length);
    return text(out, " characters)\n");
}

// "Sending double = %.12f (0x%02x%02x%02x%02x%02x%02x%02x%02x)\n", then "%02x  " per byte and "\n"
char* logDouble(char* out, double value, const unsigned char* wire)
{
    out = text(out, "Sending double = ");
    out = formatDouble(out, value);
    out = text(out, " (0x");
    for (int i = 0; i < doubleSize; ++i)
        out = formatByte(out, wire[i]);
    out = text(out, ")\n");
    for (int i = 0; i < doubleSize; ++i)
        out = text(formatByte(out, wire[i]), "  ");
    *out++ = '\n';
    return out;
}

// "Sending int = %d (%#010x)\n", then "%02x %02x %02x %02x\n"
char* logInt(char* out, std::int32_t value, const unsigned char* wire)
{
    out = text(out, "Sending int = ");
    out = formatInt(out, value);
    out = text(out, " (");
    // The alternate form gives 0 no 0x prefix, so an int of 0 logs as 0000000000.
    out = formatHexAlt(out, static_cast<std::uint32_t>(value));
    out = text(out, ")\n");
    for (int i = 0; i < intSize; ++i) {
        out = formatByte(out, wire[i]);
        *out++ = i + 1 < intSize ? ' ' : '\n';
    }
    return out;
}

// "%c"
char* logChar(char* out, char c)
{
    *out++ = c;
    return out;
}

// "\n"
char* logTextEnd(char* out)
{
    *out++ = '\n';
    return out;
}

// "\n"
char* logBlankLine(char* out)
{
    *out++ = '\n';
    return out;
}

// "%s"
char* logEndLine(char* out)
{
    return bitString(out, endMarker);
}
