// The transmission log's line formats.
#include "server/log.h"

#include "stream/stream.h"

const char* toBinary(unsigned char byte)
{
    static char digits[9];
    for (int bit = 0; bit < 8; ++bit)
        digits[bit] = byte & (0x80 >> bit) ? '1' : '0';
    digits[8] = '\0';
    return digits;
}

void logDouble(std::FILE* log, double value, const unsigned char* wire)
{
    std::fprintf(log, "Sending double = %.12f (0x%02x%02x%02x%02x%02x%02x%02x%02x)\n", value, wire[0],
                 wire[1], wire[2], wire[3], wire[4], wire[5], wire[6], wire[7]);
    for (int i = 0; i < doubleSize; ++i)
        std::fprintf(log, "%02x  ", wire[i]);
    std::fputc('\n', log);
}

void logInt(std::FILE* log, std::int32_t value, const unsigned char* wire)
{
    // The alternate form gives 0 no 0x prefix, so an int of 0 logs as 0000000000.
    std::fprintf(log, "Sending int = %d (%#010x)\n", value, static_cast<unsigned>(value));
    std::fprintf(log, "%02x %02x %02x %02x\n", wire[0], wire[1], wire[2], wire[3]);
}
