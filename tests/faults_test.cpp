// Both programs under the faults a shell user meets: readers that go away, full devices, closed
// or missing files, input that stays open. Each row: exit status, exact stderr, what stays intact.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "stream/stream.h"
#include "tests/kit/model.h"
#include "tests/kit/oracle.h"
#include "tests/kit/process.h"
#include "tests/kit/readers.h"

namespace {

const std::string server = quote(SERVER);
const std::string client = quote(CLIENT);
const std::string nonblock = quote(NONBLOCK);

// The bytes that a log says were sent.
std::string sentAccordingTo(const Log& log)
{
    std::string bytes;
    for (const LogMessage& message : log.messages) {
        bytes += static_cast<char>(message.header);
        bytes += message.text;
        for (const LogValue& value : message.values)
            bytes += value.wire;
    }
    return bytes + static_cast<char>(endMarker);
}

// A log holding count whole messages, every line in its exact form.
void logHolds(const TempDir& dir, std::size_t count)
{
    const Log log = readLog(readFile(dir.path + "/log_file.txt"));
    ASSERT_EQ(log.error, "");
    EXPECT_EQ(log.messages.size(), count);
}

// Numbers messages of seven ints, over two megabytes: far more output than a pipe holds, and
// several of the decoder's reads and writes.
constexpr int bigCount = 80000;

std::string bigStream()
{
    std::string one(1 + 7 * intSize, '\0');
    std::string bytes;
    for (int i = 0; i < bigCount; ++i)
        bytes += one;
    return bytes + static_cast<char>(endMarker);
}

// What the decoder prints for bigStream().
std::string bigOutput()
{
    std::string lines;
    for (int i = 0; i < bigCount * 7; ++i)
        lines += "0\n";
    return lines + "\nRead " + std::to_string(bigCount * (1 + 7 * intSize) + 1) +
           " bytes from standard input.\n";
}

// Compares long outputs by their first difference: gtest's line diff of two long texts would
// take more memory than the machine has.
testing::AssertionResult same(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    const auto at =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first - actual.begin();
    return testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size()
           << " were expected, the first difference at byte " << at << ": \"" << actual.substr(at, 40)
           << "\" for \"" << expected.substr(at, 40) << "\"";
}

// strace, its own notes silenced and its trace thrown away, with a fault injected; the leak
// checker of a sanitizer build cannot work under it.
const std::string injecting = "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null ";

struct Fault {
    const char* what;
    bool traced;          // run under strace
    std::string command;  // run in a fresh directory
    std::string input;
    int status;
    std::string err;
    std::function<void(const TempDir&, const Result&)> intact;
};

}  // namespace

TEST(Faults, EachProgramEndsAsItShould)
{
    const std::string cannotWrite = "ERROR: couldn't write to standard output.\n";
    const std::string cannotRead = "ERROR: couldn't read standard input.\n";
    auto printsNothing = [](const TempDir&, const Result& result) { EXPECT_EQ(result.out, ""); };
    const Fault faults[] = {
        // 3000 messages are about 160 kB, more than a pipe holds.
        {"server: the reader goes away", false,
         server + " 3000 | head -c 10 > stream.bin; exit ${PIPESTATUS[0]}", "", 0, "",
         [](const TempDir& dir, const Result&) {
             const Log log = readLog(readFile(dir.path + "/log_file.txt"));
             ASSERT_EQ(log.error, "");
             EXPECT_EQ(log.messages.size(), 3000U);
             EXPECT_EQ(sentAccordingTo(log).substr(0, 10), readFile(dir.path + "/stream.bin"));
         }},
        {"server: standard output on a full device", false, server + " 200 > /dev/full", "", 0, "",
         [](const TempDir& dir, const Result&) { logHolds(dir, 200); }},
        {"server: standard output closed", false, server + " 200 >&-", "", 0, "",
         // The log must not have become standard output: a stream byte in it breaks a line.
         [](const TempDir& dir, const Result&) { logHolds(dir, 200); }},
        {"server: the log on a full device", false,
         "ln -s /dev/full log_file.txt && " + server + " 200 > stream.bin", "", 0, "",
         [](const TempDir& dir, const Result&) {
             const Stream stream = readStream(readFile(dir.path + "/stream.bin"));
             ASSERT_EQ(stream.error, "");
             EXPECT_EQ(stream.messages.size(), 200U);
         }},
        {"server: the log cannot be opened", false, "mkdir log_file.txt && " + server + " 5", "", 1,
         "ERROR: couldn't open log_file.txt for writing.\n", printsNothing},
        // Where /dev/null cannot fill the closed standard descriptors, the log must still not
        // take the place of standard output: a stream byte in it breaks a line.
        {"server: standard output closed, /dev/null unopenable", true,
         injecting + "-P /dev/null -e trace=open,openat -e inject=open,openat:error=EACCES " + server +
             " 200 >&- 2>&-",
         "", 0, "", [](const TempDir& dir, const Result&) { logHolds(dir, 200); }},
        {"server: all standard descriptors closed, /dev/null unopenable", true,
         injecting + "-P /dev/null -e trace=open,openat -e inject=open,openat:error=EACCES " + server +
             " 200 <&- >&- 2>&-",
         "", 0, "", [](const TempDir& dir, const Result&) { logHolds(dir, 200); }},
        // A file-size limit makes the writes fail; it must not end a run that promises to go on.
        {"server: a file-size limit on the log", false, "ulimit -f 1 && " + server + " 200", "", 0, "",
         [](const TempDir& dir, const Result& result) {
             const std::time_t now = std::time(nullptr);  // the run took well under a minute
             const std::optional<Transmission> expected = modelOf(result.out, 200, now - 60, now);
             ASSERT_TRUE(expected) << "no seed gives this stream of " << result.out.size() << " bytes";
             EXPECT_EQ(readFile(dir.path + "/log_file.txt"), expected->log.substr(0, 1024));
         }},
        {"server: standard output is the log", false,
         "printf kept > log_file.txt && " + server + " 3 >> log_file.txt", "", 1,
         "ERROR: standard output is log_file.txt.\n",
         [](const TempDir& dir, const Result&) { EXPECT_EQ(readFile(dir.path + "/log_file.txt"), "kept"); }},
        {"client: empty input", false, client, "", 0, "",
         [](const TempDir&, const Result& result) { EXPECT_EQ(result.out, "Unexpected EOF at byte 0.\n"); }},
        {"client: a small output on a full device", false, client + " > /dev/full", "\x80", 1, cannotWrite,
         nullptr},
        {"client: a large output on a full device", false, client + " > /dev/full", bigStream(), 1,
         cannotWrite, nullptr},
        // Endless input: only stopping at the failed output ends the run.
        {"client: output fails, input goes on", false, "timeout 10 " + client + " < /dev/zero > /dev/full",
         "", 1, cannotWrite, nullptr},
        {"client: output on a full device after an early end", false, client + " > /dev/full", "\x81", 1,
         cannotWrite, nullptr},
        {"client: a file-size limit on the output", false, "ulimit -f 1 && " + client + " > out.txt",
         bigStream(), 1, cannotWrite,
         [](const TempDir& dir, const Result&) {
             EXPECT_EQ(readFile(dir.path + "/out.txt"), bigOutput().substr(0, 1024));
         }},
        // A failed read is no end of input: no report, and a status that says so.
        {"client: a directory as standard input", false, client + " < .", "", 1, cannotRead, printsNothing},
        {"client: standard input closed", false, client + " <&-", "", 1, cannotRead, printsNothing},
        {"client: standard input open only for writing", false, client + " 0>> in.bin", "", 1, cannotRead,
         printsNothing},
        {"client: poll fails while the input is quiet", true,
         "{ sleep 0.5; printf '\\200'; } | " + nonblock + " 0 -- timeout 10 " + injecting +
             "-e inject=poll,ppoll:error=ENOMEM " + client,
         "", 1, cannotRead, printsNothing},
        {"client: input file is output file", false, "printf '\\200' > f && " + client + " < f >> f", "", 1,
         "ERROR: input file is output file.\n",
         [](const TempDir& dir, const Result& result) {
             EXPECT_EQ(result.out, "");
             EXPECT_EQ(readFile(dir.path + "/f"), "\x80");
         }},
        {"client: the reader goes away", false, client + " | head -n 1; exit ${PIPESTATUS[0]}", bigStream(),
         128 + 13, "", [](const TempDir&, const Result& result) { EXPECT_EQ(result.out, "0\n"); }},
        // A parent may leave a pipe non-blocking: EAGAIN means "not now", never "failed".
        {"client: non-blocking output, a reader that pauses", false,
         nonblock + " 1 -- " + client + " | { sleep 1; cat; }; exit ${PIPESTATUS[0]}", bigStream(), 0, "",
         [](const TempDir&, const Result& result) { EXPECT_TRUE(same(result.out, bigOutput())); }},
        {"client: non-blocking input, a writer that pauses", false,
         "{ head -c 100; sleep 0.3; head -c 1000; sleep 0.3; cat; } | " + nonblock + " 0 -- " + client,
         bigStream(), 0, "",
         [](const TempDir&, const Result& result) { EXPECT_TRUE(same(result.out, bigOutput())); }},
        {"server: non-blocking output, a reader that pauses", false,
         nonblock + " 1 -- " + server + " 3000 | { sleep 1; cat > stream.bin; }; exit ${PIPESTATUS[0]}", "",
         0, "",
         [](const TempDir& dir, const Result&) {
             const Log log = readLog(readFile(dir.path + "/log_file.txt"));
             ASSERT_EQ(log.error, "");
             EXPECT_EQ(log.messages.size(), 3000U);
             EXPECT_TRUE(same(readFile(dir.path + "/stream.bin"), sentAccordingTo(log)));
         }},
        // A file is left just past the end marker, past the decoder's first buffer here.
        {"client: a file goes on after the end marker", false,
         "cat > stream.bin && { " + client + " > /dev/null; cat; } < stream.bin", bigStream() + "the rest\n",
         0, "", [](const TempDir&, const Result& result) { EXPECT_EQ(result.out, "the rest\n"); }},
        // Input held open after the marker: the decoder must end at once, not at the sleep's end.
        {"client: input left open after the end marker", false,
         "timeout 20 " + client + " < <(exec 2>/dev/null; printf '\\200'; sleep 60)", "", 0, "",
         [](const TempDir&, const Result& result) {
             EXPECT_EQ(result.out, "\nRead 1 bytes from standard input.\n");
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        if (fault.traced && !cannotTrace().empty()) {
            if (std::getenv("CI"))
                ADD_FAILURE() << cannotTrace();
            continue;
        }
        TempDir dir;
        const Result result = run("cd " + quote(dir.path) + " && " + fault.command, fault.input);
        EXPECT_EQ(result.status, fault.status);
        EXPECT_EQ(result.err, fault.err);
        if (fault.intact)
            fault.intact(dir, result);
    }
}

namespace {

// The call numbers, among the traced calls of one name, that strace's -o file shows on fd (on
// any descriptor for -1).
std::vector<int> callsOn(const std::string& trace, const std::string& name, int fd)
{
    std::vector<int> calls;
    std::istringstream lines(trace);
    int k = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, name.size() + 1, name + "(") != 0)
            continue;
        ++k;
        if (fd < 0 ||
            line.compare(name.size() + 1, std::to_string(fd).size() + 1, std::to_string(fd) + ",") == 0)
            calls.push_back(k);
    }
    return calls;
}

}  // namespace

TEST(NotNow, AnEagainAtAnyReadOrWriteLosesNoByte)
{
    REQUIRE_STRACE();
    // strace answers the k-th call EAGAIN in place of running it, once per run, for every k.
    const std::string strace = "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace ";
    {
        SCOPED_TRACE("server");
        TempDir dir;
        runTraced("cd " + quote(dir.path) + " && " + strace + "-e trace=write " + server + " 3 > /dev/null");
        const int writes = static_cast<int>(callsOn(readFile(dir.path + "/trace"), "write", -1).size());
        const Result sweep =
            run("cd " + quote(dir.path) + " && seq 1 " + std::to_string(writes) +
                " | xargs -P 8 -I K sh -c 'mkdir K && cd K && for try in 1 2 3; do " + strace +
                "-e inject=write:error=EAGAIN:when=K " + server + " 3 > stream.bin && exit 0; done; exit 1'");
        ASSERT_EQ(sweep.status, 0) << sweep.err;
        std::cout << writes << " writes swept\n";
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE("EAGAIN at write " + std::to_string(k));
            const std::string at = dir.path + "/" + std::to_string(k);
            const Log log = readLog(readFile(at + "/log_file.txt"));
            ASSERT_EQ(log.error, "");
            ASSERT_EQ(log.messages.size(), 3U);
            ASSERT_EQ(readFile(at + "/stream.bin"), sentAccordingTo(log));
        }
    }
    SCOPED_TRACE("client");
    TempDir dir;
    const std::string cd = "cd " + quote(dir.path) + " && ";
    run(cd + "cat > stream.bin", bigStream());
    runTraced(cd + strace + "-e trace=read,write " + client + " < stream.bin > /dev/null");
    const std::string trace = readFile(dir.path + "/trace");
    for (const std::string call : {"read", "write"}) {
        const std::vector<int> calls = callsOn(trace, call, call == "read" ? 0 : 1);
        ASSERT_GE(calls.size(), 3U) << call;
        std::cout << calls.size() << " " << call << " calls swept\n";
        for (int k : calls) {
            SCOPED_TRACE("EAGAIN at " + call + " " + std::to_string(k));
            const Result result =
                runTraced(cd + strace + "-e inject=" + call + ":error=EAGAIN:when=" + std::to_string(k) +
                          " " + client + " < stream.bin");
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(same(result.out, bigOutput()));
        }
    }
}

TEST(ReadError, EndsTheRunAfterTheValuesOfTheBytesReadBeforeIt)
{
    REQUIRE_STRACE();
    // EIO at the second read of standard input, as a failing disk gives it: the values of the
    // first read's bytes are printed, then no report, since the stream was neither whole nor cut.
    const std::string strace = "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace ";
    TempDir dir;
    const std::string cd = "cd " + quote(dir.path) + " && ";
    const std::string stream = bigStream();
    run(cd + "cat > stream.bin", stream);
    runTraced(cd + strace + "-e trace=read " + client + " < stream.bin > /dev/null");
    const std::string trace = readFile(dir.path + "/trace");
    const std::vector<int> reads = callsOn(trace, "read", 0);
    ASSERT_GE(reads.size(), 3U);
    // The first read of standard input: read(0, "..."..., 1048576) = 1048576
    std::istringstream lines(trace);
    std::size_t firstRead = 0;
    for (std::string line; std::getline(lines, line) && firstRead == 0;)
        if (line.compare(0, 7, "read(0,") == 0)
            firstRead = std::stoul(line.substr(line.rfind(" = ") + 3));
    ASSERT_GT(firstRead, 0U);
    const Result result =
        runTraced(cd + strace + "-e inject=read:error=EIO:when=" + std::to_string(reads[1]) + " " + client +
                  " < stream.bin");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ERROR: couldn't read standard input.\n");
    std::string expected = plainDecode(stream.substr(0, firstRead));
    expected.erase(expected.rfind("Unexpected EOF"));  // the items, without the report
    EXPECT_TRUE(same(result.out, expected));
}

TEST(Options, HelpAndVersionAnswerAndTouchNothing)
{
    // Run where a log of the user's lies, with a stream waiting on standard input.
    const std::string readme = readFile(SOURCE_DIR "/README.md");
    const struct {
        std::string program;
        const char* args;
        std::string out;  // empty: the help, as the README shows it after "$ program --help"
    } cases[] = {
        {"server", "--help", ""},
        {"server", "-h", ""},
        {"server", "--version 5", "server (msgstream) " VERSION "\n"},
        {"client", "--help", ""},
        {"client", "-h extra", ""},
        {"client", "--version", "client (msgstream) " VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args);
        TempDir dir;
        const std::string command = "cd " + quote(dir.path) + " && printf kept > log_file.txt && " +
                                    quote(c.program == "server" ? SERVER : CLIENT) + " " + c.args +
                                    " && ls && cat log_file.txt";
        const Result result = run(command, "\x80");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const std::string untouched = "log_file.txt\nkept";  // ls and the log: no file made, none emptied
        ASSERT_GE(result.out.size(), untouched.size());
        const std::string told = result.out.substr(0, result.out.size() - untouched.size());
        EXPECT_EQ(result.out.substr(told.size()), untouched);
        if (!c.out.empty()) {
            EXPECT_EQ(told, c.out);
            continue;
        }
        const std::string shown = "$ " + c.program + " --help\n";
        EXPECT_EQ(told.compare(0, 7, "Usage: "), 0) << told;
        EXPECT_NE(readme.find(shown + told + "```"), std::string::npos) << "README shows no such help:\n"
                                                                        << told;
    }
}

TEST(Options, AnOperandIsAUsageErrorForTheClient)
{
    // Nothing is read: from /dev/zero the decoder would print zeros for ever.
    const Result result =
        run("timeout 10 " + client + " stream.bin < /dev/zero | head -c 100; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Usage: client < STREAM\n");
}
