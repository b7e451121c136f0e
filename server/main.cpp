// server: sends a random message stream to standard output and records it in log_file.txt.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "posix/io.h"
#include "server/log.h"
#include "stream/stream.h"

constexpr int countBound = 1000;  // a run without a count sends 0 to 999 messages
constexpr int paramModulus = paramMask + 1;
constexpr int wholeModulus = 10000;  // whole part of a double: 0 to 9999
constexpr double fractionScale = 32767.0;
constexpr int charSpan = 95;  // printable ASCII, space to tilde
constexpr int charStart = 32;

int main(int argc, char* argv[])
{
    const char* logName = "log_file.txt";

    keepStandardDescriptors();
    ignoreBrokenPipe();

    std::FILE* log = std::fopen(logName, "w");
    if (!log) {
        std::fprintf(stderr, "ERROR: couldn't open %s for writing.\n", logName);
        return 1;
    }
    // Full buffering even on a terminal, so that each flush below is exactly one write.
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);

    // mt19937's sequence is fixed by the standard: one seed gives one stream everywhere.
    std::mt19937 engine(static_cast<std::uint32_t>(std::time(nullptr)));
    auto draw = [&engine] { return static_cast<int>(engine() >> 17); };  // 0 to 32767

    const int r = draw();
    // strtoll reads what atoi reads, but saturates where atoi's int would overflow.
    const long long count = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : r % countBound;

    char line[logChunk];
    // One flush point of the log: whatever is in line goes out in one write.
    auto logLine = [&](const char* end) {
        std::fwrite(line, 1, end - line, log);
        std::fflush(log);
    };

    for (long long sent = 0; sent < count; ++sent) {
        if (draw() % 2 == 1) {
            int mask = draw() % paramModulus;
            std::fputc(mask, stdout);
            std::fflush(stdout);
            logLine(logNumbersHeader(line, mask));
            for (int slot = 0; slot < valueSlots; ++slot, mask >>= 1) {
                unsigned char wire[doubleSize];
                char* end;
                if (mask & 1) {
                    const int whole = draw() % wholeModulus;
                    const double value = whole + draw() / fractionScale;
                    doubleToWire(value, wire);
                    end = logDouble(line, value, wire);
                    std::fwrite(wire, 1, doubleSize, stdout);
                } else {
                    const int value = draw();
                    intToWire(value, wire);
                    end = logInt(line, value, wire);
                    std::fwrite(wire, 1, intSize, stdout);
                }
                std::fflush(stdout);
                logLine(end);
            }
        } else {
            // A zero length would put the end marker's byte in the header: draw again.
            int length = 0;
            while (length == 0)
                length = draw() % paramModulus;
            const unsigned char header = kindBit | length;
            std::fputc(header, stdout);
            std::fflush(stdout);
            logLine(logTextHeader(line, header, length));
            for (int i = 0; i < length; ++i) {
                const char c = static_cast<char>(draw() % charSpan + charStart);
                std::fputc(c, stdout);
                std::fflush(stdout);
                line[0] = c;
                logLine(line + 1);
            }
            line[0] = '\n';
            logLine(line + 1);
        }
        line[0] = '\n';
        logLine(line + 1);
    }

    std::fputc(endMarker, stdout);
    std::fflush(stdout);
    std::fputs(toBinary(endMarker), log);
    std::fflush(log);
    std::fclose(log);
    return 0;
}
