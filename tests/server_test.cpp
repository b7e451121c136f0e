// The generator run as a user runs it, in a directory of its own: its stream and its log.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>

#include "tests/records.h"
#include "tests/run.h"

namespace {

const std::string server = quote(SERVER);

struct Sent {
    Result result;
    std::string stream;
    std::string log;
};

// Runs the server with args in dir, its standard output into stream.bin.
Sent serve(const TempDir& dir, const std::string& args)
{
    Sent sent;
    sent.result = run("cd " + quote(dir.path) + " && " + server + " " + args + " > stream.bin");
    sent.stream = readFile(dir.path + "/stream.bin");
    sent.log = readFile(dir.path + "/log_file.txt");
    return sent;
}

}  // namespace

TEST(ServerCount, ReadsTheArgumentAsAtoiDoes)
{
    const struct {
        const char* args;
        long long least, most;  // how many messages may come
    } cases[] = {
        {"", 0, 999},                                                // a count drawn at random
        {"0", 0, 0},           {"-3", 0, 0},         {"abc", 0, 0},  // no number: 0
        {"1", 1, 1},           {"' 12xyz'", 12, 12},  // leading space skipped, stops at the first non-digit
        {"+5 9", 5, 5},                               // a sign; later arguments ignored
        {"-4294967295", 0, 0},                        // atoi's int would wrap this to 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        const Sent sent = serve(dir, c.args);
        EXPECT_EQ(sent.result.status, 0);
        EXPECT_EQ(sent.result.err, "");
        const Stream stream = readStream(sent.stream);
        const Log log = readLog(sent.log);
        ASSERT_EQ(stream.error, "");
        ASSERT_EQ(log.error, "");
        EXPECT_GE(static_cast<long long>(stream.messages.size()), c.least);
        EXPECT_LE(static_cast<long long>(stream.messages.size()), c.most);
        EXPECT_EQ(log.messages.size(), stream.messages.size());
        if (c.most == 0) {
            EXPECT_EQ(sent.stream, "\x80");
            EXPECT_EQ(sent.log, "10000000");
        }
    }
}

TEST(ServerCount, SaturatesPastTheIntRange)
{
    // atoi would wrap 4294967296 to 0 and send nothing; saturated, the count is practically
    // endless, so the run is stopped once it has shown more than one message.
    TempDir dir;
    const Result result =
        run("cd " + quote(dir.path) + " && timeout 2 " + server + " 4294967296 | head -c 100000 | wc -c");
    EXPECT_EQ(result.out, "100000\n");
}

TEST(ServerRun, StreamAndLogRecordTheSameMessagesWithinTheirRanges)
{
    // 6000 messages draw a zero text length almost surely; each must be drawn again, or the
    // stream would end early at a 0x80 header.
    TempDir dir;
    const Sent sent = serve(dir, "6000");
    ASSERT_EQ(sent.result.status, 0);
    const Stream stream = readStream(sent.stream);
    const Log log = readLog(sent.log);
    ASSERT_EQ(stream.error, "");
    ASSERT_EQ(log.error, "");
    ASSERT_EQ(stream.messages.size(), 6000U);
    ASSERT_EQ(log.messages.size(), 6000U);

    int texts = 0, ints = 0, doubles = 0;
    for (std::size_t m = 0; m < stream.messages.size(); ++m) {
        SCOPED_TRACE("message " + std::to_string(m));
        const Message& sentMessage = stream.messages[m];
        const LogMessage& logged = log.messages[m];
        ASSERT_EQ(logged.header, sentMessage.header);
        if (sentMessage.header & 0x80) {
            ++texts;
            ASSERT_EQ(logged.length, static_cast<int>(sentMessage.text.size()));
            ASSERT_EQ(logged.text, sentMessage.text);
            for (char c : sentMessage.text)
                ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << int{c};
            continue;
        }
        ASSERT_EQ(logged.values.size(), sentMessage.values.size());
        for (std::size_t v = 0; v < sentMessage.values.size(); ++v) {
            const Value& value = sentMessage.values[v];
            const LogValue& loggedValue = logged.values[v];
            ASSERT_EQ(loggedValue.isDouble, value.isDouble);
            ASSERT_EQ(loggedValue.wire, value.wire);
            if (value.isDouble) {
                ++doubles;
                std::uint64_t bits = 0;
                for (char byte : value.wire)
                    bits = bits << 8 | static_cast<unsigned char>(byte);
                ASSERT_EQ(loggedValue.hex, bits);
                ASSERT_TRUE(std::regex_match(loggedValue.decimal, std::regex("[0-9]+\\.[0-9]{12}")));
                ASSERT_NEAR(std::strtod(loggedValue.decimal.c_str(), nullptr), value.d,
                            3e-12);  // twelve decimals, plus the ulp near 10000
                ASSERT_GE(value.d, 0.0);
                ASSERT_LE(value.d, 10000.0);
            } else {
                ++ints;
                ASSERT_EQ(loggedValue.hex, static_cast<std::uint64_t>(value.i));
                ASSERT_EQ(loggedValue.decimal, std::to_string(value.i));
                ASSERT_GE(value.i, 0);
                ASSERT_LE(value.i, 32767);
                ASSERT_EQ(value.wire[0], '\0');
                ASSERT_EQ(value.wire[2], '\0');
            }
        }
    }
    // Both kinds, and both value types, really occurred.
    EXPECT_GT(texts, 2000);
    EXPECT_GT(ints, 5000);
    EXPECT_GT(doubles, 5000);
}

TEST(ServerRun, WritesOnceAtEachFlushPoint)
{
    TempDir dir;
    const Result result = run("cd " + quote(dir.path) +
                              " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e trace=write -o trace " +
                              server + " 300 > stream.bin");
    ASSERT_EQ(result.status, 0) << result.err;
    const Stream stream = readStream(readFile(dir.path + "/stream.bin"));
    ASSERT_EQ(stream.error, "");

    // Standard output: every header, every value, every text character and the end marker.
    // The log: every header line, value, character, text end and blank line, and the end line.
    long long outFlushes = 1, logFlushes = 1;
    for (const Message& message : stream.messages) {
        const long long n = message.text.size();
        outFlushes += message.header & 0x80 ? 1 + n : 1 + 7;
        logFlushes += message.header & 0x80 ? n + 3 : 1 + 7 + 1;
    }
    long long outWrites = 0, logWrites = 0, otherWrites = 0;
    const std::string trace = readFile(dir.path + "/trace");
    // -y names each descriptor's file: write(1</path/stream.bin>, ...
    const std::regex call("(^|\n)(\\d+ +)?write\\(\\d+<([^>]*)>,");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), call); it != std::sregex_iterator();
         ++it) {
        const std::string file = std::filesystem::path((*it)[3].str()).filename();
        (file == "stream.bin" ? outWrites : file == "log_file.txt" ? logWrites : otherWrites)++;
    }
    EXPECT_EQ(outWrites, outFlushes);
    EXPECT_EQ(logWrites, logFlushes);
    EXPECT_EQ(otherWrites, 0);
}
