// server: sends a random message stream to standard output and records it in log_file.txt.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>

#include "cli/options.h"
#include "posix/io.h"
#include "server/drawn.h"
#include "server/log.h"
#include "stream/stream.h"

constexpr int countBound = 1000;  // a run without a count sends 0 to 999 messages
constexpr int paramModulus = paramMask + 1;
constexpr int wholeModulus = 10000;  // whole part of a double: 0 to 9999
constexpr int charSpan = 95;         // printable ASCII, space to tilde
constexpr int charStart = 32;

namespace {

constexpr About about = {"server", "Usage: server [COUNT]\n",
                         "Sends COUNT random messages, or 0 to 999 of them without COUNT, as a\n"
                         "binary message stream on standard output, ended by an end marker, and\n"
                         "records each one in log_file.txt, in the working directory, which it\n"
                         "empties first. The first argument is COUNT, whatever it holds, -- and\n"
                         "any other option included: its leading digits, after an optional sign,\n"
                         "are the number. A COUNT of 0, a negative one or one that is no number,\n"
                         "as --, sends no message.\n"};

// A destination's lost writes: whether one failed, and why the first one did, its errno kept from
// the call that failed.
struct Lost {
    bool any = false;
    int error = 0;

    void note(const Wrote& wrote)
    {
        if (wrote.outcome == Written::failed && !any)
            error = wrote.error;
        any |= wrote.outcome == Written::failed;
    }
};

// The run's two destinations. Each flush point is one piece handed over whole: one write(2) when
// the descriptor takes it at once. A failed write does not stop the run; it is only remembered,
// with why it failed, but for a reader that went away, which is no failure.
struct Destinations {
    int stream;
    int log;
    char* line;  // logChunk bytes, where the log's writers compose a flush point's lines
    Lost streamLost;
    Lost logLost;

    void send(const void* bytes, int n)
    {
        streamLost.note(writeAll(stream, static_cast<const char*>(bytes), n));
    }
    // Has a log writer compose its lines in line, and hands them, from line up to the end that
    // the writer returns, to the log.
    template <typename... Params, typename... Args>
    void record(char* (*writer)(char*, Params...), Args... args)
    {
        const char* end = writer(line, args...);
        logLost.note(writeAll(log, line, end - line));
    }
    // The log's last write: a failed close may lose what the system had not yet written.
    void closeLog()
    {
        if (const int error = closeDescriptor(log))
            logLost.note({Written::failed, error});
    }
};

// Opens the log, or refuses the run: its descriptor, or -1 once the refusal is told. The log is
// opened but not yet emptied, so that a run refused here leaves an older log as it was.
int openLog()
{
    const int log = openForWriting("log_file.txt");
    // Written into one file, pipe, FIFO or terminal, the stream or the lost-write lines and the
    // log would ruin each other; where fstat cannot tell, the log is not taken into use.
    const Channel out = log < 0 ? Channel::unknown : sameDestination(1, log);
    const Channel err = log < 0 ? Channel::unknown : sameDestination(2, log);
    if (out == Channel::one) {
        tellFailure(about.name, "standard output is log_file.txt", 0);
        return -1;
    }
    // Told on standard error, which is the log: the one line that the file then holds.
    if (err == Channel::one) {
        tellFailure(about.name, "standard error is log_file.txt", 0);
        return -1;
    }
    if (out != Channel::apart || err != Channel::apart || !emptyFile(log)) {
        tell("ERROR: couldn't open log_file.txt for writing.\n");
        return -1;
    }
    return log;
}

// One draw of the run's random source: 0 to 32767. mt19937's sequence is fixed by the standard,
// so one seed gives one stream everywhere.
int draw(std::mt19937& engine)
{
    return static_cast<int>(engine() >> 17);
}

// Seven values by the mask's bits, slot 0 first: a double from two draws, an int from one.
void sendNumbers(Destinations& to, std::mt19937& engine)
{
    int mask = draw(engine) % paramModulus;
    const unsigned char header = mask;
    to.send(&header, 1);
    to.record(logNumbersHeader, header);
    for (int slot = 0; slot < valueSlots; ++slot, mask >>= 1) {
        unsigned char wire[doubleSize];
        if (mask & 1) {
            const int whole = draw(engine) % wholeModulus;
            const double value = drawnDouble(whole, draw(engine));  // whole + draw / 32767.0
            doubleToWire(value, wire);
            to.send(wire, doubleSize);
            to.record(logDouble, value, wire);
        } else {
            const int value = draw(engine);
            intToWire(value, wire);
            to.send(wire, intSize);
            to.record(logInt, value, wire);
        }
    }
}

// A text of 1 to 127 printable characters, each drawn and sent on its own.
void sendText(Destinations& to, std::mt19937& engine)
{
    // A zero length would put the end marker's byte in the header: draw again.
    int length = 0;
    while (length == 0)
        length = draw(engine) % paramModulus;
    const unsigned char header = kindBit | length;
    to.send(&header, 1);
    to.record(logTextHeader, header, length);
    for (int i = 0; i < length; ++i) {
        const char c = static_cast<char>(draw(engine) % charSpan + charStart);
        to.send(&c, 1);
        to.record(logChar, c);
    }
    to.record(logTextEnd);
}

// The run went on to the end whatever its writes did; a lost write is told now, one line for
// each destination. The exit status.
int tellLostWrites(const Destinations& to)
{
    if (to.logLost.any)
        tellFailure(about.name, "couldn't write to log_file.txt", to.logLost.error);
    if (to.streamLost.any)
        tellFailure(about.name, cannotWrite, to.streamLost.error);
    return to.logLost.any || to.streamLost.any ? 1 : 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Asked for help or the version, answer and touch nothing: no log is opened or emptied.
    if (const int status = answerOptions(argc, argv, about); status >= 0)
        return status;
    ignoreBrokenPipe();
    ignoreFileSizeLimit();
    const int log = openLog();
    if (log < 0)
        return 1;

    // Static, not on the stack, so that a small stack limit holds the generator, as it holds the
    // decoder. Both are set up with no code before the run (a static set up by code at run time
    // takes a guard from the C++ runtime library, which the program otherwise does without), and
    // the engine is seeded here.
    static char line[logChunk];
    static std::optional<std::mt19937> seeded;
    std::mt19937& engine = seeded.emplace(static_cast<std::uint32_t>(std::time(nullptr)));
    Destinations to{1, log, line, {}, {}};
    // The first draw is the default count, drawn even when a count is given, so that the draws
    // after it follow the same order in every run.
    const int r = draw(engine);
    // The first argument is the count, whatever it holds, read as atoi reads it but into 64 bits:
    // a count past 2^63 - 1 is 2^63 - 1, and "--" is no number, so "server -- 5" sends nothing.
    const long long count = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : r % countBound;
    for (long long sent = 0; sent < count; ++sent) {
        if (draw(engine) % 2 == 1)
            sendNumbers(to, engine);
        else
            sendText(to, engine);
        to.record(logBlankLine);
    }
    to.send(&endMarker, 1);
    to.record(logEndLine);
    to.closeLog();
    return tellLostWrites(to);
}
