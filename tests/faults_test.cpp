// Both programs under the faults a shell user meets: readers that go away, full devices, closed
// or missing files, input that stays open. Each row: exit status, exact stderr, what stays intact.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "client/decode.h"
#include "stream/stream.h"
#include "tests/kit/memory.h"
#include "tests/kit/model.h"
#include "tests/kit/oracle.h"
#include "tests/kit/pathlines.h"
#include "tests/kit/process.h"
#include "tests/kit/readers.h"
#include "tests/kit/rows.h"

namespace {

using ::PrintTo;  // the tables' rows, shown by their names: found beside the rows declared here

const std::string server = quote(SERVER);
const std::string client = quote(CLIENT);
const std::string nonblock = quote(NONBLOCK);
// An empty environment but for glibc's tunables, where the run has them.
const std::string keepingTunables = "env -i ${GLIBC_TUNABLES+GLIBC_TUNABLES=\"$GLIBC_TUNABLES\"} ";
// The decoder's stack limit, in KiB: 16, but 32 where clang builds it without optimisation, since
// clang -O0 gives every temporary of the vector paths a stack slot of its own. The tests are built
// by the compiler and with the flags of the programs, so their own build tells which it is.
#if defined(__clang__) && !defined(__OPTIMIZE__)
const std::string clientStack = "32";
#else
const std::string clientStack = "16";
#endif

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

// One run of a program under a fault, in a fresh directory: its exit status, its exact
// standard error, and what must stay intact.
struct Fault {
    const char* what;  // names the test: its words joined by underscores
    std::string command;
    std::string input = "";
    bool traced = false;          // runs under strace
    const char* needs = nullptr;  // a command that must succeed here, or the row is skipped
    bool alone = false;           // needs the program alone: no wrapper to run it, no sanitizer in it
    int status = 0;
    std::string err = "";
    std::function<void(const TempDir&, const Result&)> intact = nullptr;
};

using Faults = Rows<Fault>;

TEST_P(Faults, EndAsTheyShould)
{
    const Fault& fault = GetParam();
    if (fault.traced)
        REQUIRE_STRACE();
    if (fault.alone && (emulated || sanitized))
        GTEST_SKIP() << "the row's limits would stop the wrapper or the sanitizer's runtime, not the program";
    if (fault.needs && run(fault.needs).status != 0) {
        const std::string reason = std::string("this row needs ") + fault.needs + ", which fails here";
        if (strictTests())
            FAIL() << reason;
        GTEST_SKIP() << reason;
    }
    TempDir dir;
    const Result result = run("cd " + quote(dir.path) + " && " + fault.command, fault.input);
    EXPECT_EQ(result.status, fault.status);
    EXPECT_EQ(result.err, fault.err);
    if (fault.intact)
        fault.intact(dir, result);
}

// Each program's error lines, as printed: which program says it, what failed, and the system's
// words for why.
const std::string full = ": No space left on device.\n";
const std::string closed = ": Bad file descriptor.\n";
const std::string tooLarge = ": File too large.\n";
const std::string serverCannotWrite = "server: ERROR: couldn't write to standard output";
const std::string serverCannotWriteLog = "server: ERROR: couldn't write to log_file.txt";
const std::string clientCannotWrite = "client: ERROR: couldn't write to standard output";
const std::string clientCannotRead = "client: ERROR: couldn't read standard input";
void printsNothing(const TempDir&, const Result& result)
{
    EXPECT_EQ(result.out, "");
}

void printsBigOutput(const TempDir&, const Result& result)
{
    EXPECT_TRUE(same(result.out, bigOutput()));
}

// The generator goes on to the end marker whatever its writes do, and then tells a lost write.
INSTANTIATE_TEST_SUITE_P(
    Server, Faults,
    testing::Values(
        // 3000 messages are about 160 kB, more than a pipe holds. A reader gone is no failure.
        Fault{.what = "the reader goes away",
              .command = server + " 3000 | head -c 10 > stream.bin; exit ${PIPESTATUS[0]}",
              .intact =
                  [](const TempDir& dir, const Result&) {
                      const Log log = readLog(readFile(dir.path + "/log_file.txt"));
                      ASSERT_EQ(log.error, "");
                      EXPECT_EQ(log.messages.size(), 3000U);
                      EXPECT_EQ(sentAccordingTo(log).substr(0, 10), readFile(dir.path + "/stream.bin"));
                  }},
        // The log a FIFO whose reader leaves early: no failure either, and the stream goes on whole.
        Fault{.what = "the log's reader goes away",
              .command = "mkfifo log_file.txt && { head -c 10 log_file.txt > got & } && " + server +
                         " 3000 > stream.bin; status=$?; wait; exit $status",
              .intact =
                  [](const TempDir& dir, const Result&) {
                      EXPECT_EQ(readFile(dir.path + "/got").size(), 10U);
                      const Stream stream = readStream(readFile(dir.path + "/stream.bin"));
                      ASSERT_EQ(stream.error, "");
                      EXPECT_EQ(stream.messages.size(), 3000U);
                  }},
        Fault{.what = "standard output on a full device",
              .command = server + " 200 > /dev/full",
              .status = 1,
              .err = serverCannotWrite + full,
              .intact = [](const TempDir& dir, const Result&) { logHolds(dir, 200); }},
        // The log must not have become standard output: a stream byte in it breaks a line.
        Fault{.what = "standard output closed",
              .command = server + " 200 >&-",
              .status = 1,
              .err = serverCannotWrite + closed,
              .intact = [](const TempDir& dir, const Result&) { logHolds(dir, 200); }},
        Fault{.what = "all standard descriptors closed",
              .command = server + " 200 <&- >&- 2>&-",
              .status = 1,
              .intact = [](const TempDir& dir, const Result&) { logHolds(dir, 200); }},
        Fault{.what = "the log on a full device",
              .command = "ln -s /dev/full log_file.txt && " + server + " 200 > stream.bin",
              .status = 1,
              .err = serverCannotWriteLog + full,
              .intact =
                  [](const TempDir& dir, const Result&) {
                      const Stream stream = readStream(readFile(dir.path + "/stream.bin"));
                      ASSERT_EQ(stream.error, "");
                      EXPECT_EQ(stream.messages.size(), 200U);
                  }},
        Fault{.what = "both on a full device",
              .command = "ln -s /dev/full log_file.txt && " + server + " 20 > /dev/full",
              .status = 1,
              .err = serverCannotWriteLog + full + serverCannotWrite + full},
        Fault{.what = "the log cannot be opened",
              .command = "mkdir log_file.txt && " + server + " 5",
              .status = 1,
              .err = "ERROR: couldn't open log_file.txt for writing.\n",
              .intact = printsNothing},
        // A file-size limit makes the writes fail; it must not end a run that promises to go on.
        Fault{.what = "a file-size limit on the log",
              .command = "ulimit -f 1 && " + server + " 200",
              .status = 1,
              .err = serverCannotWriteLog + tooLarge,
              .intact =
                  [](const TempDir& dir, const Result& result) {
                      const std::time_t now = std::time(nullptr);  // the run took well under a minute
                      const std::optional<Transmission> expected = modelOf(result.out, 200, now - 60, now);
                      ASSERT_TRUE(expected)
                          << "no seed gives this stream of " << result.out.size() << " bytes";
                      EXPECT_EQ(readFile(dir.path + "/log_file.txt"), expected->log.substr(0, 1024));
                  }},
        Fault{.what = "standard output is the log",
              .command = "printf kept > log_file.txt && " + server + " 3 >> log_file.txt",
              .status = 1,
              .err = "server: ERROR: standard output is log_file.txt.\n",
              .intact = [](const TempDir& dir,
                           const Result&) { EXPECT_EQ(readFile(dir.path + "/log_file.txt"), "kept"); }},
        // The log a FIFO or a pipe that is also standard output: the reader would get both mixed.
        Fault{
            .what = "standard output is the log through a FIFO",
            .command = "mkfifo log_file.txt && { cat log_file.txt > got & } && " + server +
                       " 3 > log_file.txt; status=$?; wait; exit $status",
            .status = 1,
            .err = "server: ERROR: standard output is log_file.txt.\n",
            .intact = [](const TempDir& dir, const Result&) { EXPECT_EQ(readFile(dir.path + "/got"), ""); }},
        Fault{
            .what = "standard output is the log through a pipe",
            .command = "ln -s /dev/stdout log_file.txt && " + server +
                       " 3 | cat > got; exit ${PIPESTATUS[0]}",
            .status = 1,
            .err = "server: ERROR: standard output is log_file.txt.\n",
            .intact = [](const TempDir& dir, const Result&) { EXPECT_EQ(readFile(dir.path + "/got"), ""); }},
        // The log as standard error: a lost write's line would land in the log, over its first
        // bytes in a file. Refused before any byte of the stream, and the refusal is then the one
        // line in the file.
        Fault{.what = "standard error is the log",
              .command = server + " 20 > stream.bin 2> log_file.txt",
              .status = 1,
              .intact =
                  [](const TempDir& dir, const Result&) {
                      EXPECT_EQ(readFile(dir.path + "/log_file.txt"),
                                "server: ERROR: standard error is log_file.txt.\n");
                      EXPECT_EQ(readFile(dir.path + "/stream.bin"), "");
                  }},
        Fault{.what = "standard error is the log through a pipe",
              .command = "ln -s /dev/stderr log_file.txt && " + server + " 3 > stream.bin",
              .status = 1,
              .err = "server: ERROR: standard error is log_file.txt.\n",
              .intact = [](const TempDir& dir,
                           const Result&) { EXPECT_EQ(readFile(dir.path + "/stream.bin"), ""); }},
        // Its state is not on the stack: a 16 KiB stack holds it at every launch, wherever the
        // system starts the stack. The environment's strings count against the limit: none here.
        Fault{.what = "a small stack, 100 launches",
              .command = "for i in $(seq 100); do env -i /bin/bash -c 'ulimit -s 16 && exec \"$0\" 20' " +
                         server + " > stream.bin || exit; done",
              .alone = true,
              .intact =
                  [](const TempDir& dir, const Result&) {
                      const Log log = readLog(readFile(dir.path + "/log_file.txt"));
                      ASSERT_EQ(log.error, "");
                      EXPECT_EQ(log.messages.size(), 20U);
                      EXPECT_EQ(readFile(dir.path + "/stream.bin"), sentAccordingTo(log));
                  }},
        // Standard input closed and no descriptor above 2 free: the log would open on 0 and
        // cannot move off it. The run is refused, and the older log left as it was.
        Fault{.what = "no descriptor to move the log to",
              .command = "printf kept > log_file.txt && ulimit -n 4 && timeout 20 " + server +
                         " 3 <&- 3> /dev/null",
              .alone = true,
              .status = 1,
              .err = "ERROR: couldn't open log_file.txt for writing.\n",
              .intact =
                  [](const TempDir& dir, const Result& result) {
                      EXPECT_EQ(result.out, "");
                      EXPECT_EQ(readFile(dir.path + "/log_file.txt"), "kept");
                  }},
        // An older, longer log must not keep its tail.
        Fault{.what = "an older longer log",
              .command = "head -c 100000 /dev/zero > log_file.txt && " + server + " 3 > /dev/null",
              .intact = [](const TempDir& dir, const Result&) { logHolds(dir, 3); }},
        Fault{.what = "non-blocking output, a reader that pauses",
              .command = nonblock + " 1 -- " + server +
                         " 3000 | { sleep 1; cat > stream.bin; }; exit ${PIPESTATUS[0]}",
              .intact =
                  [](const TempDir& dir, const Result&) {
                      const Log log = readLog(readFile(dir.path + "/log_file.txt"));
                      ASSERT_EQ(log.error, "");
                      EXPECT_EQ(log.messages.size(), 3000U);
                      EXPECT_TRUE(same(readFile(dir.path + "/stream.bin"), sentAccordingTo(log)));
                  }}),
    rowName<Fault>);

INSTANTIATE_TEST_SUITE_P(
    Client, Faults,
    testing::Values(
        Fault{.what = "empty input",
              .command = client,
              .intact = [](const TempDir&,
                           const Result& result) { EXPECT_EQ(result.out, "Unexpected EOF at byte 0.\n"); }},
        // Its buffers are not on the stack: a stack of clientStack holds it at every launch, on any input.
        // The environment's strings count against the limit: none here but glibc's tunables, which
        // a run of the tests for one path sets, so that the path that runs is that one.
        Fault{.what = "a small stack, 100 launches on empty input",
              .command = "for i in $(seq 100); do " + keepingTunables + "/bin/bash -c 'ulimit -s " +
                         clientStack + " && exec \"$0\"' " + client + " || exit; done",
              .alone = true,
              .intact =
                  [](const TempDir&, const Result& result) {
                      std::string reports;
                      for (int i = 0; i < 100; ++i)
                          reports += "Unexpected EOF at byte 0.\n";
                      EXPECT_EQ(result.out, reports);
                  }},
        // The same environment keeps the path that the run expects, as the client's version says.
        Fault{.what = "a small stack, the path of the run",
              .command = keepingTunables + "/bin/bash -c 'ulimit -s " + clientStack +
                         " && exec \"$0\" --version' " + client,
              .alone = true,
              .intact =
                  [](const TempDir&, const Result& result) {
                      EXPECT_EQ(result.out,
                                "client (msgstream) " VERSION "\n" + versionLineOf(decoderPath()));
                  }},
        Fault{.what = "a small stack, a large stream",
              .command = keepingTunables + "/bin/bash -c 'ulimit -s " + clientStack + " && exec \"$0\"' " +
                         client,
              .input = bigStream(),
              .alone = true,
              .intact = printsBigOutput},
        Fault{.what = "a small output on a full device",
              .command = client + " > /dev/full",
              .input = "\x80",
              .status = 1,
              .err = clientCannotWrite + full},
        Fault{.what = "a large output on a full device",
              .command = client + " > /dev/full",
              .input = bigStream(),
              .status = 1,
              .err = clientCannotWrite + full},
        // Endless input: only stopping at the failed output ends the run.
        Fault{.what = "output fails, input goes on",
              .command = "timeout 10 " + client + " < /dev/zero > /dev/full",
              .status = 1,
              .err = clientCannotWrite + full},
        Fault{.what = "output on a full device after an early end",
              .command = client + " > /dev/full",
              .input = "\x81",
              .status = 1,
              .err = clientCannotWrite + full},
        Fault{.what = "a file-size limit on the output",
              .command = "ulimit -f 1 && " + client + " > out.txt",
              .input = bigStream(),
              .status = 1,
              .err = clientCannotWrite + tooLarge,
              .intact =
                  [](const TempDir& dir, const Result&) {
                      EXPECT_EQ(readFile(dir.path + "/out.txt"), bigOutput().substr(0, 1024));
                  }},
        // A failed read is no end of input: no report, and a status that says so.
        Fault{.what = "a directory as standard input",
              .command = client + " < .",
              .status = 1,
              .err = clientCannotRead + ": Is a directory.\n",
              .intact = printsNothing},
        Fault{.what = "standard input closed",
              .command = client + " <&-",
              .status = 1,
              .err = clientCannotRead + closed,
              .intact = printsNothing},
        Fault{.what = "standard input open only for writing",
              .command = client + " 0>> in.bin",
              .status = 1,
              .err = clientCannotRead + closed,
              .intact = printsNothing},
        // Quiet for long enough that the decoder, slow to start under strace on a loaded
        // machine, still meets an empty pipe.
        Fault{.what = "poll fails while the input is quiet",
              .command = "{ sleep 2; printf '\\200'; } | " + nonblock + " 0 -- timeout 10 " +
                         strace("-f -o /dev/null -e inject=poll,ppoll:error=ENOMEM") + client,
              .traced = true,
              .status = 1,
              .err = clientCannotRead + ": Cannot allocate memory.\n",
              .intact = printsNothing},
        Fault{.what = "input file is output file",
              .command = "printf '\\200' > f && " + client + " < f >> f",
              .status = 1,
              .err = "client: ERROR: input file is output file.\n",
              .intact =
                  [](const TempDir& dir, const Result& result) {
                      EXPECT_EQ(result.out, "");
                      EXPECT_EQ(readFile(dir.path + "/f"), "\x80");
                  }},
        // Read back from a FIFO that only it reads, its own digits would be headers, and it would
        // wait for ever.
        Fault{.what = "input FIFO is output FIFO",
              .command = "mkfifo f && timeout 10 " + client + " <>f >&0",
              .status = 1,
              .err = "client: ERROR: input file is output file.\n"},
        // One block device on both sides is one channel, as a file is; a loop device over a
        // small image of our own, where the system lets us make one.
        Fault{.what = "input device is output device",
              .command = "head -c 65536 /dev/zero > image && device=$(losetup -f --show image) && printf "
                         "'\\200' > $device && timeout 10 " +
                         client + " < $device >> $device; status=$?; losetup -d $device; exit $status",
              .needs = "losetup -f > /dev/null && [ -w /dev/loop-control ]",
              .status = 1,
              .err = "client: ERROR: input file is output file.\n",
              .intact = printsNothing},
        // Two loop devices are two channels, though both are block devices: decoded as any input.
        Fault{.what = "input and output two devices",
              .command = "head -c 65536 /dev/zero > in.img && cp in.img out.img && "
                         "in=$(losetup -f --show in.img) && "
                         "{ out=$(losetup -f --show out.img) || { losetup -d $in; exit 99; }; } && "
                         "printf '\\200' > $in && timeout 10 " +
                         client +
                         " < $in > $out; status=$?; "
                         "head -c 64 $out > got; losetup -d $in $out; exit $status",
              .needs = "losetup -f > /dev/null && [ -w /dev/loop-control ]",
              .intact =
                  [](const TempDir& dir, const Result& result) {
                      EXPECT_EQ(result.out, "");
                      const std::string report = "\nRead 1 bytes from standard input.\n";
                      EXPECT_EQ(readFile(dir.path + "/got"), report + std::string(64 - report.size(), '\0'));
                  }},
        Fault{.what = "the reader goes away",
              .command = client + " | head -n 1; exit ${PIPESTATUS[0]}",
              .input = bigStream(),
              .status = 128 + 13,
              .intact = [](const TempDir&, const Result& result) { EXPECT_EQ(result.out, "0\n"); }},
        // A parent may leave a pipe non-blocking: EAGAIN means "not now", never "failed".
        Fault{.what = "non-blocking output, a reader that pauses",
              .command = nonblock + " 1 -- " + client + " | { sleep 1; cat; }; exit ${PIPESTATUS[0]}",
              .input = bigStream(),
              .intact = printsBigOutput},
        Fault{.what = "non-blocking input, a writer that pauses",
              .command = "{ head -c 100; sleep 0.3; head -c 1000; sleep 0.3; cat; } | " + nonblock +
                         " 0 -- " + client,
              .input = bigStream(),
              .intact = printsBigOutput},
        // A file is left just past the end marker, past the decoder's first buffer here.
        Fault{.what = "a file goes on after the end marker",
              .command = "cat > stream.bin && { " + client + " > /dev/null; cat; } < stream.bin",
              .input = bigStream() + "the rest\n",
              .intact = [](const TempDir&, const Result& result) { EXPECT_EQ(result.out, "the rest\n"); }},
        // Input held open after the marker: the decoder must end at once, not at the sleep's end.
        Fault{.what = "input left open after the end marker",
              .command = "timeout 20 " + client + " < <(exec 2>/dev/null; printf '\\200'; sleep 60)",
              .intact =
                  [](const TempDir&, const Result& result) {
                      EXPECT_EQ(result.out, "\nRead 1 bytes from standard input.\n");
                  }}),
    rowName<Fault>);

// The decoder's output into a pipe of ours, at the size that the system made it or that we, its
// parent, gave it: the pipe's size while the decoder waits on its input, and once it has ended.
struct PipeRun {
    const char* what;
    std::string input;
    int sized = 0;          // the size we give the pipe; 0 leaves it as the system made it
    std::size_t piece = 0;  // fed this many bytes at a time, each piece's items awaited; 0: a file
    bool enlarged = false;  // at the end 1 MiB, or else the size the pipe was given
};

// Reads from fd until out holds n bytes or more, or the writer closes, for at most ten seconds.
void readUntil(int fd, std::string& out, std::size_t n)
{
    for (int waited = 0; out.size() < n && waited < 1000; ++waited) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0)
            continue;
        char buf[65536];
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0)
            return;
        out.append(buf, got);
    }
}

// What the decoder prints for a stream cut at its end, without the early-end report: the items
// that are whole.
std::string itemsOf(const std::string& bytes)
{
    std::string items = plainDecode(bytes);
    return items.erase(items.rfind("Unexpected EOF"));
}

using OutputPipe = Rows<PipeRun>;

TEST_P(OutputPipe, IsEnlargedOnlyWhenTheOutputHoldsTheDecoderBack)
{
    // Each enlarged pipe is charged to the user: a decoder that waits on its input, or prints
    // little, must leave its pipe as it was given; and a pipe sized on purpose keeps its size.
    const PipeRun& row = GetParam();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    if (row.sized > 0) {
        ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, row.sized), 0);
    }
    const int given = fcntl(fds[0], F_GETPIPE_SZ);
    ASSERT_GT(given, 0);
    TempDir dir;
    const std::string path = dir.path + "/stream.bin";
    int file = -1;
    if (row.piece == 0) {
        run("cat > " + quote(path), row.input);
        file = open(path.c_str(), O_RDONLY);
        ASSERT_GE(file, 0);
    }
    const Child child = spawn(CLIENT, fds[1], file);
    close(fds[1]);
    if (file >= 0)
        close(file);
    std::string out;
    if (row.piece > 0) {
        // Each piece's items are out before the decoder waits for the next piece.
        for (std::size_t at = 0; at < row.input.size(); at += row.piece) {
            const std::string piece = row.input.substr(at, row.piece);
            ASSERT_EQ(write(child.in, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            const std::string items = itemsOf(row.input.substr(0, at + piece.size()));
            readUntil(fds[0], out, items.size());
            ASSERT_EQ(out, items) << "the items of the first " << at + piece.size() << " bytes";
        }
        EXPECT_EQ(fcntl(fds[0], F_GETPIPE_SZ), given) << "while the decoder waits on its input";
        close(child.in);
    }
    readUntil(fds[0], out, std::string::npos);
    EXPECT_EQ(finish(child, 10), 0);
    EXPECT_TRUE(same(out, plainDecode(row.input)));
    EXPECT_EQ(fcntl(fds[0], F_GETPIPE_SZ), row.enlarged ? std::max(given, 1 << 20) : given);
    close(fds[0]);
}

// More output than a buffer, from the generator's values (doubles print wider than they are
// sent), without the end marker: the decoder then waits for more after the last piece.
std::string generatorStreamCut()
{
    std::string stream = model(1700000000, 6000).stream;
    stream.pop_back();
    return stream;
}

INSTANTIATE_TEST_SUITE_P(
    Client, OutputPipe,
    testing::Values(
        PipeRun{.what = "a small output",
                .input = "\x81"
                         "a\x80"},
        PipeRun{.what = "a large output", .input = bigStream(), .enlarged = true},
        // As a slow writer gives it: the decoder waits after each piece.
        PipeRun{.what = "a large output fed in pieces", .input = generatorStreamCut(), .piece = 4096},
        PipeRun{.what = "a large output into a 4 KiB pipe", .input = bigStream(), .sized = 4096},
        PipeRun{.what = "a large output into a 128 KiB pipe", .input = bigStream(), .sized = 131072}),
    rowName<PipeRun>);

TEST(OutputPieces, AreFullWhileInputIsReadyAndPartialBeforeEachWait)
{
    // In-process, a large stream read 4 KiB at a time. Where every read answers at once, the
    // text goes out in full pieces, and the rest at the end; where every read would wait, what
    // each read's bytes print goes out before the next, never a full piece.
    const std::string stream = bigStream();
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "every read would wait" : "every read answers at once");
        StringSource in(stream, 4096);
        in.waits = waits;
        StringSink out;
        ASSERT_EQ(decode(in.source(), out.sink()), Decoded::done);
        EXPECT_TRUE(same(out.text, bigOutput()));
        ASSERT_GT(out.pieces.size(), 3U);
        for (std::size_t i = 0; i < out.pieces.size(); ++i) {
            const auto [size, fill] = out.pieces[i];
            SCOPED_TRACE("piece " + std::to_string(i) + " of " + std::to_string(size) + " bytes");
            const bool last = i + 1 == out.pieces.size();
            EXPECT_EQ(fill, waits || last ? Fill::partial : Fill::full);
            if (fill == Fill::full) {
                EXPECT_GT(size, printBuffer - 4096);  // full but for less than the widest item
            }
            if (waits) {
                EXPECT_LE(size, 4096U);  // four bytes of an int print two: "0\n"
            }
        }
    }
}

TEST(OutputPieces, HoldAsManyOfTheWidestMessagesAsTheBufferDoes)
{
    // Messages of seven -DBL_MAX, the widest item, all read at once: the text goes out when the
    // next one might not fit, so that each full piece holds as many whole messages as fit in the
    // buffer, and not one more, which would overrun it.
    const std::string widest =
        "-17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276"
        "68781715404589535143824642343213268894641827684675467035375169860499105765512820762454900903893"
        "28944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299"
        "881250404026184124858368.000000000000\n";
    ASSERT_EQ(widest.size(), 324U);
    std::string wire(1, '\x7F');
    for (int slot = 0; slot < valueSlots; ++slot)
        wire += std::string("\xFF\xEF\xFF\xFF\xFF\xFF\xFF\xFF", doubleSize);
    constexpr int count = 400;  // three full pieces and more
    std::string stream, text;
    for (int i = 0; i < count; ++i) {
        stream += wire;
        for (int slot = 0; slot < valueSlots; ++slot)
            text += widest;
    }
    stream += static_cast<char>(endMarker);
    StringSource in(stream);
    StringSink out;
    ASSERT_EQ(decode(in.source(), out.sink()), Decoded::done);
    EXPECT_TRUE(
        same(out.text, text + "\nRead " + std::to_string(stream.size()) + " bytes from standard input.\n"));
    const std::size_t messageText = valueSlots * widest.size();
    ASSERT_EQ(out.pieces.size(), 4U);
    for (std::size_t i = 0; i + 1 < out.pieces.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        EXPECT_EQ(out.pieces[i].first, printBuffer / messageText * messageText);
        EXPECT_EQ(out.pieces[i].second, Fill::full);
    }
}

// The log through standard output's terminal, as a link to /dev/stdout: stream and log would be
// mixed on the screen.
TEST(ServerLog, ThroughTheTerminalOfStandardOutputIsRefused)
{
    const Terminal terminal = openTerminal();
    REQUIRE_TERMINAL(terminal);
    TempDir dir;
    const Result result = run("cd " + quote(dir.path) + " && ln -s /dev/stdout log_file.txt && " + server +
                              " 3 > " + quote(terminal.name));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "server: ERROR: standard output is log_file.txt.\n");
    std::string shown;
    fcntl(terminal.master, F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = read(terminal.master, buf, sizeof buf)) > 0;)
        shown.append(buf, n);
    EXPECT_EQ(shown, "") << "the terminal was written";
    close(terminal.slave);
    close(terminal.master);
}

// What a terminal shows, read at once from its master end.
std::string shownOn(const Terminal& terminal)
{
    std::string shown;
    fcntl(terminal.master, F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = read(terminal.master, buf, sizeof buf)) > 0;)
        shown.append(buf, n);
    return shown;
}

// A generator run in a session whose controlling terminal is a pty, so that /dev/tty leads to it,
// with the log and one standard stream on that terminal by two names: its own (TTY in the
// command) and /dev/tty. OTHER names a second terminal, of no session.
struct TerminalRoute {
    const char* what;
    const char* command;  // after cd into a fresh directory; SERVER, TTY and OTHER are put in
    int status;
    std::string err = "";    // on standard error, where it is not the terminal
    std::string shown = "";  // what the terminal shows
    bool logShown = false;   // the terminal shows a log of three messages instead
    bool behind = true;      // needs the system to tell the terminal behind /dev/tty
};

using TerminalRoutes = Rows<TerminalRoute>;

TEST_P(TerminalRoutes, ToTheLogAreRefused)
{
    const TerminalRoute& row = GetParam();
    // qemu-user does not pass TIOCGDEV on to the kernel: the guest cannot learn the terminal behind
    // /dev/tty, and the program then compares the numbers of the devices that it opened.
    if (row.behind && emulated)
        GTEST_SKIP() << "the emulator does not tell the terminal behind /dev/tty (TIOCGDEV)";
    const Terminal terminal = openTerminal();
    REQUIRE_TERMINAL(terminal);
    const Terminal other = openTerminal();
    REQUIRE_TERMINAL(other);
    TempDir dir;
    std::string command = row.command;
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"SERVER", server},
                                     {"OTHER", quote(other.name)},
                                     {"TTY", quote(terminal.name)}})
        for (std::size_t at; (at = command.find(name)) != std::string::npos;)
            command.replace(at, name.size(), text);
    const Result result = runOnTerminal("cd " + quote(dir.path) + " && " + command, terminal);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
    const std::string shown = shownOn(terminal);
    if (row.logShown) {
        const Log log = readLog(shown);
        EXPECT_EQ(log.error, "");
        EXPECT_EQ(log.messages.size(), 3U);
        EXPECT_EQ(readStream(shownOn(other)).messages.size(), 3U);
    } else {
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(readFile(dir.path + "/stream.bin"), "");
    }
    for (const Terminal& t : {terminal, other}) {
        close(t.slave);
        close(t.master);
    }
}

const std::string outputIsLog = "server: ERROR: standard output is log_file.txt.\n";
const std::string errorIsLog = "server: ERROR: standard error is log_file.txt.\n";

INSTANTIATE_TEST_SUITE_P(
    Server, TerminalRoutes,
    testing::Values(
        // /dev/tty is a device of its own number (5, 0): the terminal behind it is the one to
        // compare.
        TerminalRoute{.what = "the log through dev tty, standard output the terminal",
                      .command = "ln -s /dev/tty log_file.txt && SERVER 3 > TTY",
                      .status = 1,
                      .err = outputIsLog},
        TerminalRoute{.what = "the log through dev tty, standard error the terminal",
                      .command = "ln -s /dev/tty log_file.txt && SERVER 3 > stream.bin 2> TTY",
                      .status = 1,
                      .shown = errorIsLog},
        TerminalRoute{.what = "the log the terminal, standard output through dev tty",
                      .command = "ln -s TTY log_file.txt && SERVER 3 > /dev/tty",
                      .status = 1,
                      .err = outputIsLog},
        TerminalRoute{.what = "the log the terminal, standard error through dev tty",
                      .command = "ln -s TTY log_file.txt && SERVER 3 > stream.bin 2> /dev/tty",
                      .status = 1,
                      .shown = errorIsLog},
        TerminalRoute{.what = "both through dev tty",
                      .command = "ln -s /dev/tty log_file.txt && SERVER 3 > /dev/tty",
                      .status = 1,
                      .err = outputIsLog,
                      .behind = false},
        // Another terminal is another place: the stream goes there, and the log to /dev/tty's.
        TerminalRoute{.what = "the log through dev tty, standard output another terminal",
                      .command = "ln -s /dev/tty log_file.txt && SERVER 3 > OTHER",
                      .status = 0,
                      .logShown = true,
                      .behind = false}),
    rowName<TerminalRoute>);

}  // namespace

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

TEST(ServerLog, IsRefusedWhereFstatCannotTellItFromAStandardDescriptor)
{
    REQUIRE_STRACE();
    // strace fails each fstat of standard output, standard error or the log in turn with EIO, as
    // a failing disk may: the run is refused as if the log could not be opened. The calls are
    // those after the log's open, on descriptors 1 and 2 and the log's; glibc names the call by
    // its version.
    const std::string traced = strace("-o trace");
    TempDir dir;
    const std::string cd = "cd " + quote(dir.path) + " && printf kept > log_file.txt && ";
    const std::string calls = "fstat,fstat64,newfstatat,statx";
    const Result counted =
        runTraced(cd + traced + "-e trace=openat," + calls + " " + server + " 3 > /dev/null");
    ASSERT_EQ(counted.status, 0) << counted.err;
    std::vector<std::pair<std::string, int>> swept;  // a call's name, and its number among them
    std::map<std::string, int> numbered;
    std::string log;  // the log's descriptor, once it is open
    std::istringstream lines(readFile(dir.path + "/trace"));
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('('));
        if (name == "openat") {
            if (line.find("\"log_file.txt\"") != std::string::npos)
                log = line.substr(line.rfind(" = ") + 3);
            continue;
        }
        const int k = ++numbered[name];
        const std::string fd = line.substr(name.size() + 1, line.find(',') - name.size() - 1);
        if (!log.empty() && (fd == "1" || fd == "2" || fd == log))
            swept.emplace_back(name, k);
    }
    ASSERT_GE(swept.size(), 3U) << "no fstat of standard output, standard error and the log was found";
    for (const auto& [name, k] : swept) {
        SCOPED_TRACE("EIO at " + name + " " + std::to_string(k));
        const Result result =
            runTraced(cd + traced + "-e inject=" + name + ":error=EIO:when=" + std::to_string(k) + " " +
                      server + " 3 > stream.bin");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "ERROR: couldn't open log_file.txt for writing.\n");
        EXPECT_EQ(readFile(dir.path + "/stream.bin"), "");
        EXPECT_EQ(readFile(dir.path + "/log_file.txt"), "kept");
    }
}

TEST(Eagain, AtAnyReadOrWriteIsWaitedOutAndLosesNoByte)
{
    REQUIRE_STRACE();
    // strace answers the k-th call EAGAIN in place of running it, once per run, for every k.
    const std::string traced = strace("-o trace");
    {
        SCOPED_TRACE("server");
        TempDir dir;
        const Result counted = runTraced("cd " + quote(dir.path) + " && " + traced + "-e trace=write " +
                                         server + " 3 > /dev/null");
        ASSERT_EQ(counted.status, 0) << counted.err;
        const int writes = static_cast<int>(callsOn(readFile(dir.path + "/trace"), "write", -1).size());
        const Result sweep =
            run("cd " + quote(dir.path) + " && seq 1 " + std::to_string(writes) +
                " | xargs -P 8 -I K sh -c 'mkdir K && cd K && for try in 1 2 3; do " + traced +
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
    const Result counted =
        runTraced(cd + traced + "-e trace=read,write " + client + " < stream.bin > /dev/null");
    ASSERT_EQ(counted.status, 0) << counted.err;
    const std::string trace = readFile(dir.path + "/trace");
    for (const std::string call : {"read", "write"}) {
        const std::vector<int> calls = callsOn(trace, call, call == "read" ? 0 : 1);
        ASSERT_GE(calls.size(), 3U) << call;
        std::cout << calls.size() << " " << call << " calls swept\n";
        for (int k : calls) {
            SCOPED_TRACE("EAGAIN at " + call + " " + std::to_string(k));
            const Result result =
                runTraced(cd + traced + "-e inject=" + call + ":error=EAGAIN:when=" + std::to_string(k) +
                          " " + client + " < stream.bin");
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(same(result.out, bigOutput()));
        }
    }
}

TEST(ReadError, EndsAfterTheItemsOfTheReadsBeforeIt)
{
    // In-process, read seven bytes at a time, so that values straddle reads, a generator's stream
    // whose k-th read fails, for every k: what the reads before it gave is printed as far as it is
    // whole, then no report.
    const std::string stream = model(1700000000, 12).stream;
    const std::size_t piece = 7;
    const int reads = static_cast<int>((stream.size() + piece - 1) / piece);
    ASSERT_GT(reads, 20);
    for (int k = 1; k <= reads + 1; ++k) {
        SCOPED_TRACE("the read that fails: " + std::to_string(k));
        StringSource in(stream, piece, k);
        StringSink out;
        const Decoded decoded = decode(in.source(), out.sink());
        if (k > reads) {  // the end marker came before
            EXPECT_EQ(decoded, Decoded::done);
            EXPECT_EQ(out.text, plainDecode(stream));
            continue;
        }
        EXPECT_EQ(decoded, Decoded::readFailed);
        std::string expected = plainDecode(stream.substr(0, (k - 1) * piece));
        expected.erase(expected.rfind("Unexpected EOF"));
        EXPECT_EQ(out.text, expected);
    }
}

TEST(WriteError, EndsTheRunAtTheFailedWrite)
{
    // In-process, a generator's stream read seven bytes at a time, each read one that would wait,
    // so that the decoder writes before most reads, into a sink whose k-th write fails, for every
    // k: what went out before it is the start of the whole output, and nothing more is read once
    // the output is lost.
    const std::string stream = model(1700000000, 12).stream;
    const std::string whole = plainDecode(stream);
    struct Run {
        StringSource in;
        StringSink out;
        int readsAtFailure = -1;
    };
    const Sink counted = {nullptr, [](void* context, const char* bytes, std::size_t n, Fill fill) {
                              Run& run = *static_cast<Run*>(context);
                              const Sink sink = run.out.sink();
                              const bool written = sink.write(sink.context, bytes, n, fill);
                              if (!written && run.readsAtFailure < 0)
                                  run.readsAtFailure = run.in.reads;
                              return written;
                          }};
    auto waiting = [&] {
        StringSource source(stream, 7);
        source.waits = true;
        return source;
    };
    Run all{waiting(), StringSink()};
    ASSERT_EQ(decode(all.in.source(), {&all, counted.write}), Decoded::done);
    ASSERT_EQ(all.out.text, whole);
    const int writes = all.out.writes;
    ASSERT_GT(writes, 20);
    for (int k = 1; k <= writes; ++k) {
        SCOPED_TRACE("the write that fails: " + std::to_string(k));
        Run run{waiting(), StringSink(k)};
        EXPECT_EQ(decode(run.in.source(), {&run, counted.write}), Decoded::writeFailed);
        EXPECT_EQ(run.in.reads, run.readsAtFailure);
        EXPECT_EQ(run.out.writes, k);
        EXPECT_EQ(run.out.text, whole.substr(0, run.out.text.size()));
    }
    // Failed at once, with a large stream in one read: not a byte printed, one read.
    const std::string big = bigStream();
    Run first{StringSource(big), StringSink(1)};
    EXPECT_EQ(decode(first.in.source(), {&first, counted.write}), Decoded::writeFailed);
    EXPECT_EQ(first.in.reads, 1);
    EXPECT_EQ(first.out.text, "");
}

TEST(ReadError, EndsTheRunAfterTheValuesOfTheBytesReadBeforeIt)
{
    REQUIRE_STRACE();
    // EIO at the second read of standard input, as a failing disk gives it: the values of the
    // first read's bytes are printed, then no report, since the stream was neither whole nor cut.
    const std::string traced = strace("-o trace");
    TempDir dir;
    const std::string cd = "cd " + quote(dir.path) + " && ";
    const std::string stream = bigStream();
    run(cd + "cat > stream.bin", stream);
    runTraced(cd + traced + "-e trace=read " + client + " < stream.bin > /dev/null");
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
        runTraced(cd + traced + "-e inject=read:error=EIO:when=" + std::to_string(reads[1]) + " " + client +
                  " < stream.bin");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, clientCannotRead + ": Input/output error.\n");
    std::string expected = plainDecode(stream.substr(0, firstRead));
    expected.erase(expected.rfind("Unexpected EOF"));  // the items, without the report
    EXPECT_TRUE(same(result.out, expected));
}
