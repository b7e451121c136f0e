// The generator run as a user runs it, in a directory of its own: its stream and its log.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/digest.h"
#include "tests/kit/model.h"
#include "tests/kit/process.h"
#include "tests/kit/readers.h"
#include "tests/kit/rows.h"

namespace {

const std::string server = quote(SERVER);

struct Sent {
    Result result;
    std::string stream;
    std::string log;
    std::time_t started, ended;  // the seed is one of the seconds in between
};

// Runs the server with args in dir, its standard output into stream.bin.
Sent serve(const TempDir& dir, const std::string& args)
{
    Sent sent;
    sent.started = std::time(nullptr);
    sent.result = run("cd " + quote(dir.path) + " && " + server + " " + args + " > stream.bin");
    sent.ended = std::time(nullptr);
    sent.stream = readFile(dir.path + "/stream.bin");
    sent.log = readFile(dir.path + "/log_file.txt");
    return sent;
}

// Whether the program names an interpreter (PT_INTERP in its ELF program headers), the dynamic
// loader that preloads a library into it: a static program has none, and keeps the system's clock
// whatever is preloaded. Read in the program's own class and byte order, as a host's file has them.
bool hasInterpreter(const std::string& path)
{
    const std::string elf = readFile(path);
    if (elf.size() < 64 || elf.compare(0, 4, "\177ELF") != 0)
        return false;
    const bool wide = elf[4] == 2, big = elf[5] == 2;
    const auto number = [&](std::size_t at, int bytes) {
        std::uint64_t n = 0;
        for (int i = 0; i < bytes; ++i)
            n |= std::uint64_t{static_cast<unsigned char>(elf.at(at + i))} << 8 * (big ? bytes - 1 - i : i);
        return n;
    };
    const std::uint64_t table = wide ? number(0x20, 8) : number(0x1c, 4);
    const std::uint64_t size = number(wide ? 0x36 : 0x2a, 2), count = number(wide ? 0x38 : 0x2c, 2);
    constexpr std::uint64_t interpreter = 3;  // PT_INTERP
    for (std::uint64_t i = 0; i < count; ++i)
        if (number(table + i * size, 4) == interpreter)
            return true;
    return false;
}

}  // namespace

// Skips a run that sets the generator's clock by a preload where the program takes none, as a
// static build (-DCMAKE_EXE_LINKER_FLAGS=-static) makes it; in strict runs that is a failure.
#define REQUIRE_PRELOAD()                                                                                    \
    do {                                                                                                     \
        if (!hasInterpreter(SERVER_PROGRAM)) {                                                               \
            const char* why = "server has no interpreter (PT_INTERP): it is static, and takes no preload "   \
                              "to fix its clock";                                                            \
            if (strictTests())                                                                               \
                FAIL() << why;                                                                               \
            GTEST_SKIP() << why;                                                                             \
        }                                                                                                    \
    } while (0)

// A run with the given arguments, and the count that they stand for: the argument as atoi reads
// it, but into 64 bits where atoi's int would overflow; no argument draws the count.
struct Serving {
    const char* what;
    const char* args;
    std::optional<long long> count;
};

using ServerRuns = Rows<Serving>;

TEST_P(ServerRuns, WritesExactlyTheModelsStreamAndLog)
{
    const Serving& row = GetParam();
    TempDir dir;
    const Sent sent = serve(dir, row.args);
    EXPECT_EQ(sent.result.status, 0);
    EXPECT_EQ(sent.result.err, "");
    const std::optional<Transmission> expected = modelOf(sent.stream, row.count, sent.started, sent.ended);
    ASSERT_TRUE(expected) << "no seed from " << sent.started << " to " << sent.ended
                          << " gives this stream of " << sent.stream.size() << " bytes";
    EXPECT_EQ(sent.log, expected->log);
}

INSTANTIATE_TEST_SUITE_P(
    Count, ServerRuns,
    testing::Values(Serving{"no argument", "", std::nullopt}, Serving{"one", "1", 1},
                    Serving{"300", "300", 300},
                    // texts enough to draw a zero length, which is drawn again
                    Serving{"3000", "3000", 3000}, Serving{"zero", "0", 0}, Serving{"negative", "-3", -3},
                    Serving{"no number", "abc", 0},
                    // leading space skipped, stops at the first non-digit
                    Serving{"space and a tail", "' 12xyz'", 12},
                    // a sign; later arguments ignored
                    Serving{"a sign and a second argument", "+5 9", 5},
                    // the first argument is the count even when it is "--", which is no number
                    Serving{"a double dash", "-- 5", 0},
                    // atoi's int would wrap this to 1
                    Serving{"past the int range", "-4294967295", -4294967295}),
    rowName<Serving>);

TEST(ServerRun, SeedsFromAClockPast2038)
{
    REQUIRE_PRELOAD();
    // 2039-01-01 00:00:00 UTC, where a 32-bit time() fails and every run would seed alike. The
    // preload sets the clock; a sanitizer's runtime then no longer comes first, which is no fault.
    const std::int64_t second = 2177452800;
    TempDir dir;
    const Result result =
        run("cd " + quote(dir.path) + " && ASAN_OPTIONS=verify_asan_link_order=0 FIXED_TIME=" +
            std::to_string(second) + " " + preloading(CLOCK) + server + " 20 > stream.bin");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::optional<Transmission> expected =
        modelOf(readFile(dir.path + "/stream.bin"), 20, second, second);
    ASSERT_TRUE(expected) << "the stream is not the one of the second " << second;
    EXPECT_EQ(readFile(dir.path + "/log_file.txt"), expected->log);
}

TEST(ServerRun, WritesTheSameBytesOnEveryHost)
{
    REQUIRE_PRELOAD();
    // Digests (tests/kit/digest.h) of the stream and the log of fixed seconds, as a host that computes
    // in double precision wrote them, and the tests' model, which takes no floating point, worked
    // them out once: every host must write these bytes, whatever its byte order, its char or its
    // floating point.
    const struct {
        std::int64_t second;
        const char* count;
        std::uint64_t stream, log;
    } cases[] = {
        {1700000000, "5000", 0x36c2a3c053fdaa76ULL, 0x95bcba14bf90b9a1ULL},
        {2177452800, "300", 0x737f5fd0da55401aULL, 0xf7ac644992f10b10ULL},  // past 2038
        {1766275200, "2000", 0x0a1fdb172b35dd90ULL, 0x15828b8178bd2704ULL},
        // past 2^32, which seeds as 5: the seed is the second's low 32 bits on every host
        {4294967301, "1000", 0x027f80de5b7a8395ULL, 0x79c5c7866ef6ca18ULL},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const Result result =
            run("cd " + quote(dir.path) +
                " && ASAN_OPTIONS=verify_asan_link_order=0 FIXED_TIME=" + std::to_string(c.second) + " " +
                preloading(CLOCK) + server + " " + c.count + " > stream.bin");
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(digestOf(readFile(dir.path + "/stream.bin")), c.stream) << "second " << c.second;
        EXPECT_EQ(digestOf(readFile(dir.path + "/log_file.txt")), c.log) << "second " << c.second;
    }
}

TEST(ServerRun, RunsInTheSameSecondWriteTheSameBytes)
{
    // Two runs started together: each wrote the model's stream and log for a second within the
    // time it took, however slow the host, so nothing but the second seeds a run; and where both
    // ran within one second, their bytes are the same, compared directly.
    for (const char* args : {"", "200"}) {
        SCOPED_TRACE(std::string("server ") + args);
        const std::optional<long long> count = *args ? std::optional<long long>(200) : std::nullopt;
        TempDir first, second;
        const std::time_t started = std::time(nullptr);
        const Result both = run("cd " + quote(first.path) + " && { " + server + " " + args +
                                " > stream.bin & } && cd " + quote(second.path) + " && " + server + " " +
                                args + " > stream.bin; b=$?; wait $!; a=$?; exit $((a | b))");
        const std::time_t ended = std::time(nullptr);
        ASSERT_EQ(both.status, 0) << both.err;
        const std::string a = readFile(first.path + "/stream.bin"), b = readFile(second.path + "/stream.bin");
        const std::optional<Transmission> modelA = modelOf(a, count, started, ended);
        const std::optional<Transmission> modelB = modelOf(b, count, started, ended);
        ASSERT_TRUE(modelA && modelB)
            << "a stream that no second from " << started << " to " << ended << " gives";
        EXPECT_EQ(readFile(first.path + "/log_file.txt"), modelA->log);
        EXPECT_EQ(readFile(second.path + "/log_file.txt"), modelB->log);
        if (started == ended) {
            EXPECT_EQ(a, b);
            EXPECT_EQ(readFile(first.path + "/log_file.txt"), readFile(second.path + "/log_file.txt"));
        }
    }
}

#ifdef MAKESTREAM
TEST(ServerRun, IsTheStreamThatTheBenchmarksMake)
{
    // The benchmarks' input is made apart from server, for speed: the generator's stream all the
    // same, the run of its seed up to the message that reaches the size asked for.
    const Result made = run(quote(MAKESTREAM) + " 20000 1700000000");
    ASSERT_EQ(made.status, 0);
    const Stream stream = readStream(made.out);
    ASSERT_EQ(stream.error, "");
    const auto messages = static_cast<long long>(stream.messages.size());
    EXPECT_EQ(made.out, model(1700000000, messages).stream);
    // Its messages before the last fell short of the size; with the last they reach it.
    EXPECT_LT(model(1700000000, messages - 1).stream.size() - 1, 20000U);
    EXPECT_GE(made.out.size() - 1, 20000U);
}
#endif

TEST(ServerCount, IsReadInto64BitsPastTheIntRange)
{
    // atoi would wrap 4294967296 to 0 and send nothing; read into 64 bits, the count is
    // practically endless, so the run is ended once it has shown more than one message.
    TempDir dir;
    const Result result = run("cd " + quote(dir.path) + " && { " + server +
                              " 4294967296 & echo $! > pid; } | head -c 100000 | wc -c; kill $(cat pid)");
    EXPECT_EQ(result.out, "100000\n");
    EXPECT_EQ(result.err, "");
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

    const std::regex twelveDecimals("[0-9]+\\.[0-9]{12}");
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
                ASSERT_TRUE(std::regex_match(loggedValue.decimal, twelveDecimals));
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

TEST(ServerRun, WritesEachFlushPointInOneWrite)
{
    REQUIRE_STRACE();
    TempDir dir;
    Sent sent;
    sent.started = std::time(nullptr);
    sent.result = run("cd " + quote(dir.path) + " && " + strace("-f -s 0 -y -e trace=write -o trace") +
                      server + " 300 > stream.bin");
    sent.ended = std::time(nullptr);
    ASSERT_EQ(sent.result.status, 0) << sent.result.err;
    sent.stream = readFile(dir.path + "/stream.bin");
    const std::optional<Transmission> expected = modelOf(sent.stream, 300, sent.started, sent.ended);
    ASSERT_TRUE(expected);

    // -y names each descriptor's file: write(1</path/stream.bin>, ""..., 37) = 37
    std::vector<Flush> writes;
    std::istringstream trace(readFile(dir.path + "/trace"));
    for (std::string line; std::getline(trace, line);) {
        const std::size_t call = line.find("write(");
        if (call == std::string::npos)
            continue;  // a note of strace's own, such as a process's exit
        const std::size_t open = line.find('<', call);
        const std::size_t close = line.find('>', open);
        const std::size_t result = line.rfind(") = ");
        const std::size_t size = line.rfind(", ", result);
        ASSERT_TRUE(call != std::string::npos && close != std::string::npos && size != std::string::npos &&
                    size > close)
            << line;
        const std::string file = std::filesystem::path(line.substr(open + 1, close - open - 1)).filename();
        ASSERT_TRUE(file == "stream.bin" || file == "log_file.txt") << line;
        writes.push_back({file == "log_file.txt", std::stoul(line.substr(size + 2, result - size - 2))});
    }
    // Every write in its place, of exactly the bytes from one flush point to the next.
    ASSERT_EQ(writes.size(), expected->flushes.size());
    for (std::size_t i = 0; i < writes.size(); ++i)
        ASSERT_EQ(writes[i], expected->flushes[i]) << "write " << i;
}
