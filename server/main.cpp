// server: sends a random message stream to standard output and records it in log_file.txt.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string_view>

#include "posix/io.h"
#include "server/log.h"
#include "stream/stream.h"

constexpr int countBound = 1000;  // a run without a count sends 0 to 999 messages
constexpr int paramModulus = paramMask + 1;
constexpr int wholeModulus = 10000;          // whole part of a double: 0 to 9999
constexpr double fractionDivisor = 32767.0;  // turns a draw into a fraction, 0 to 1
constexpr int charSpan = 95;                 // printable ASCII, space to tilde
constexpr int charStart = 32;

namespace {

// Answers --help or --version: status 0, or 1 when standard output did not take the text.
int answer(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return 0;
    std::fputs("ERROR: couldn't write to standard output.\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    const char* logName = "log_file.txt";
    const std::string_view first = argc > 1 ? argv[1] : "";
    const int out = 1;  // standard output

    // Asked for help or the version, answer and touch nothing: no log is opened or emptied.
    if (first == "--version")
        return answer("server (msgstream) " MSGSTREAM_VERSION "\n");
    if (first == "--help" || first == "-h")
        return answer("Usage: server [COUNT]\n"
                      "Sends COUNT random messages, or 0 to 999 of them without COUNT, as a\n"
                      "binary message stream on standard output, ended by an end marker, and\n"
                      "records each one in log_file.txt, in the working directory, which it\n"
                      "empties first. A COUNT of 0, a negative one or one that is no number\n"
                      "sends no message.\n"
                      "\n"
                      "  -h, --help     print this help and exit\n"
                      "      --version  print the version and exit\n");

    keepStandardDescriptors();
    ignoreBrokenPipe();
    ignoreFileSizeLimit();

    // The stream and the log written into one file would ruin both; checked before the open
    // empties the file.
    if (isFileAt(out, logName)) {
        std::fprintf(stderr, "ERROR: standard output is %s.\n", logName);
        return 1;
    }
    const int log = openForWriting(logName);
    if (log < 0) {
        std::fprintf(stderr, "ERROR: couldn't open %s for writing.\n", logName);
        return 1;
    }
    // Each flush point is one chunk composed here and handed over whole: one write(2) when the
    // descriptor takes it at once. A failed write is not examined; the run goes on.
    char line[logChunk];
    auto send = [](const void* bytes, int n) { writeAll(out, static_cast<const char*>(bytes), n); };
    // Every log writer composes its lines at line; this hands them, up to end, to the log.
    auto logLine = [&](const char* end) { writeAll(log, line, end - line); };

    // mt19937's sequence is fixed by the standard: one seed gives one stream everywhere.
    std::mt19937 engine(static_cast<std::uint32_t>(std::time(nullptr)));
    auto draw = [&engine] { return static_cast<int>(engine() >> 17); };  // 0 to 32767

    // The first draw is the default count, drawn even when a count is given, so that the draws
    // after it follow the same order in every run.
    const int r = draw();
    // strtoll reads what atoi reads, but saturates where atoi's int would overflow.
    const long long count = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : r % countBound;

    for (long long sent = 0; sent < count; ++sent) {
        if (draw() % 2 == 1) {
            int mask = draw() % paramModulus;
            const unsigned char header = mask;
            send(&header, 1);
            logLine(logNumbersHeader(line, header));
            for (int slot = 0; slot < valueSlots; ++slot, mask >>= 1) {
                unsigned char wire[doubleSize];
                if (mask & 1) {
                    const int whole = draw() % wholeModulus;
                    const double value = whole + draw() / fractionDivisor;
                    doubleToWire(value, wire);
                    send(wire, doubleSize);
                    logLine(logDouble(line, value, wire));
                } else {
                    const int value = draw();
                    intToWire(value, wire);
                    send(wire, intSize);
                    logLine(logInt(line, value, wire));
                }
            }
        } else {
            // A zero length would put the end marker's byte in the header: draw again.
            int length = 0;
            while (length == 0)
                length = draw() % paramModulus;
            const unsigned char header = kindBit | length;
            send(&header, 1);
            logLine(logTextHeader(line, header, length));
            for (int i = 0; i < length; ++i) {
                const char c = static_cast<char>(draw() % charSpan + charStart);
                send(&c, 1);
                logLine(logChar(line, c));
            }
            logLine(logTextEnd(line));
        }
        logLine(logBlankLine(line));
    }

    send(&endMarker, 1);
    logLine(logEndLine(line));
    closeDescriptor(log);
    return 0;
}
