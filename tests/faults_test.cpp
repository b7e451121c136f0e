// Both programs under the faults a shell user meets: readers that go away, full devices, closed
// or missing files, input that stays open. Each row: exit status, exact stderr, what stays intact.
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "stream/stream.h"
#include "tests/kit/process.h"
#include "tests/kit/readers.h"

namespace {

const std::string server = quote(SERVER);
const std::string client = quote(CLIENT);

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

// Ten thousand numbers messages of seven ints: far more output than a pipe holds.
std::string bigStream()
{
    std::string one(1 + 7 * intSize, '\0');
    std::string bytes;
    for (int i = 0; i < 10000; ++i)
        bytes += one;
    return bytes + static_cast<char>(endMarker);
}

struct Fault {
    const char* what;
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
    const Fault faults[] = {
        // 3000 messages are about 160 kB, more than a pipe holds.
        {"server: the reader goes away", server + " 3000 | head -c 10 > stream.bin; exit ${PIPESTATUS[0]}",
         "", 0, "",
         [](const TempDir& dir, const Result&) {
             const Log log = readLog(readFile(dir.path + "/log_file.txt"));
             ASSERT_EQ(log.error, "");
             EXPECT_EQ(log.messages.size(), 3000U);
             EXPECT_EQ(sentAccordingTo(log).substr(0, 10), readFile(dir.path + "/stream.bin"));
         }},
        {"server: standard output on a full device", server + " 200 > /dev/full", "", 0, "",
         [](const TempDir& dir, const Result&) { logHolds(dir, 200); }},
        {"server: standard output closed", server + " 200 >&-", "", 0, "",
         // The log must not have become standard output: a stream byte in it breaks a line.
         [](const TempDir& dir, const Result&) { logHolds(dir, 200); }},
        {"server: the log on a full device",
         "ln -s /dev/full log_file.txt && " + server + " 200 > stream.bin", "", 0, "",
         [](const TempDir& dir, const Result&) {
             const Stream stream = readStream(readFile(dir.path + "/stream.bin"));
             ASSERT_EQ(stream.error, "");
             EXPECT_EQ(stream.messages.size(), 200U);
         }},
        {"server: the log cannot be opened", "mkdir log_file.txt && " + server + " 5", "", 1,
         "ERROR: couldn't open log_file.txt for writing.\n",
         [](const TempDir&, const Result& result) { EXPECT_EQ(result.out, ""); }},
        {"client: empty input", client, "", 0, "",
         [](const TempDir&, const Result& result) { EXPECT_EQ(result.out, "Unexpected EOF at byte 0.\n"); }},
        {"client: a small output on a full device", client + " > /dev/full", "\x80", 1, cannotWrite, nullptr},
        {"client: a large output on a full device", client + " > /dev/full", bigStream(), 1, cannotWrite,
         nullptr},
        {"client: output on a full device after an early end", client + " > /dev/full", "\x81", 1,
         cannotWrite, nullptr},
        {"client: the reader goes away", client + " | head -n 1; exit ${PIPESTATUS[0]}", bigStream(),
         128 + 13, "", [](const TempDir&, const Result& result) { EXPECT_EQ(result.out, "0\n"); }},
        // Input held open after the marker: the decoder must end at once, not at the sleep's end.
        {"client: input left open after the end marker",
         "timeout 20 " + client + " < <(exec 2>/dev/null; printf '\\200'; sleep 60)", "", 0, "",
         [](const TempDir&, const Result& result) {
             EXPECT_EQ(result.out, "\nRead 1 bytes from standard input.\n");
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        TempDir dir;
        const Result result = run("cd " + quote(dir.path) + " && " + fault.command, fault.input);
        EXPECT_EQ(result.status, fault.status);
        EXPECT_EQ(result.err, fault.err);
        if (fault.intact)
            fault.intact(dir, result);
    }
}
