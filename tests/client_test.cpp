// The decoder: exact output for given bytes, cut streams, random streams and live pipes.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "client/decode.h"
#include "client/vector/paths.h"
#include "stream/stream.h"
#include "tests/kit/bytes.h"
#include "tests/kit/memory.h"
#include "tests/kit/oracle.h"
#include "tests/kit/pathlines.h"
#include "tests/kit/process.h"
#include "tests/kit/readers.h"
#include "tests/kit/rows.h"
#include "tests/kit/seeded.h"

namespace {

const std::string client = quote(CLIENT);

std::string decodeInProcess(const std::string& bytes)
{
    const auto [decoded, out] = decodeString(bytes);
    EXPECT_EQ(decoded, Decoded::done);
    return out;
}

// What printf makes of a value: the reference that the decoder's output must match.
std::string printed(double value)
{
    char line[512];
    std::snprintf(line, sizeof line, "%.12f\n", value);
    return line;
}

std::string printed(std::int32_t value)
{
    return std::to_string(value) + "\n";
}

// One piece of a stream and the line it completes (none for a header).
struct Piece {
    std::string bytes;
    std::string line;
    bool printsLine;
};

// A stream with every kind of message and the edge values of each type.
std::vector<Piece> mixedStream()
{
    std::vector<Piece> pieces;
    auto header = [&](unsigned char byte) {
        pieces.push_back({std::string(1, static_cast<char>(byte)), "", false});
    };
    auto anInt = [&](std::int32_t v) { pieces.push_back({intWire(v), printed(v), true}); };
    auto aDouble = [&](double v) { pieces.push_back({doubleWire(v), printed(v), true}); };
    auto text = [&](const std::string& t, const std::string& shown) {
        header(static_cast<unsigned char>(0x80 | t.size()));
        pieces.push_back({t, shown + "\n", true});
    };

    header(0x05);  // the worked example: doubles in slots 0 and 2
    aDouble(1234 + 16384 / 32767.0);
    anInt(27034);
    aDouble(7.0);
    anInt(5);
    anInt(32767);
    anInt(1);
    anInt(258);
    text("Hi ~", "Hi ~");
    header(0x00);
    for (std::int32_t v : {-1, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), 0, 0x11223344, -27034, 10})
        anInt(v);
    header(0x7F);
    for (double v : {1.5, -0.0, 0.0001220703125, 10000.0, DBL_MAX, 4.9e-324, -2.5})
        aDouble(v);
    text("x", "x");
    text(std::string(1, '\0'), "");
    text(std::string("a\0b", 3), "a");  // a NUL cuts the printed text short
    std::string longest;
    for (int i = 0; i < maxTextLength; ++i)
        longest += static_cast<char>(0x20 + i % 95);
    text(longest, longest);
    return pieces;
}

}  // namespace

// One input and all that the decoder prints for it, as a process: its standard output, an empty
// standard error and status 0.
struct Decoding {
    const char* what;
    const char* input;  // hex
    const char* output;
};

using Decodes = Rows<Decoding>;

TEST_P(Decodes, PrintsExactly)
{
    const Decoding& row = GetParam();
    const Result result = run(client, unhex(row.input));
    EXPECT_EQ(result.out, row.output);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Input, Decodes,
    testing::Values(
        Decoding{"empty", "", "Unexpected EOF at byte 0.\n"},
        Decoding{"the end marker alone", "80", "\nRead 1 bytes from standard input.\n"},
        Decoding{"a header and no int", "00", "Unexpected EOF at byte 1.\n"},
        Decoding{"the worked example",
                 "05 40934a0004000800 0069009a 401c000000000000 00000005 007f00ff 00000001 00010002 80",
                 "1234.500015259255\n27034\n7.000000000000\n5\n32767\n1\n258\n\nRead 38 bytes from standard "
                 "input.\n"},
        Decoding{"a text cut before the marker", "84 48 69 20 7e", "Hi ~\nUnexpected EOF at byte 5.\n"},
        Decoding{"a text and the marker", "84 48 69 20 7e 80", "Hi ~\n\nRead 6 bytes from standard input.\n"},
        Decoding{"no value before all its bytes", "01 00 00 00", "Unexpected EOF at byte 4.\n"},
        Decoding{"a value whole then one cut", "02 00000001 3ff80000 00", "1\nUnexpected EOF at byte 10.\n"},
        Decoding{"the extreme ints", "00 ffffffff 00008000 00000000 00000000 00000000 00000000 00000000 80",
                 "-1\n-2147483648\n0\n0\n0\n0\n0\n\nRead 30 bytes from standard input.\n"},
        Decoding{"an empty line for a NUL text", "81 00 80", "\n\nRead 3 bytes from standard input.\n"},
        Decoding{"the bytes after a NUL are read", "83 61 00 62 80",
                 "a\n\nRead 5 bytes from standard input.\n"},
        Decoding{"complete but no end marker", "81 41 81 42", "A\nB\nUnexpected EOF at byte 4.\n"},
        Decoding{"nothing after the marker counts", "80 ff 00 12 80",
                 "\nRead 1 bytes from standard input.\n"}),
    rowName<Decoding>);

TEST(DecoderOutput, CutStreamReportsTheCutAfterTheCompleteItems)
{
    // In-process, at every cut, read whole and read seven bytes at a time so that values straddle
    // reads; the table above runs the programs on cuts of its own. Each cut prints the items
    // complete before it, then the early-end report at exactly that byte; the whole stream, with
    // its end marker, the end report.
    std::string stream;
    std::vector<std::size_t> ends;  // where each piece ends
    const std::vector<Piece> pieces = mixedStream();
    for (const Piece& piece : pieces) {
        stream += piece.bytes;
        ends.push_back(stream.size());
    }
    std::string before;  // the items that the cut before printed
    std::size_t grown = 0, lastCut = 0;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        std::string expected;
        for (std::size_t p = 0; p < pieces.size() && ends[p] <= cut; ++p)
            expected += pieces[p].line;
        const bool whole = cut == stream.size();
        const std::string input = whole ? stream + "\x80" : stream.substr(0, cut);
        const std::string report = whole
                                       ? "\nRead " + std::to_string(cut + 1) + " bytes from standard input.\n"
                                       : "Unexpected EOF at byte " + std::to_string(cut) + ".\n";
        std::string items;
        for (std::size_t piece : {std::string::npos, std::size_t{7}}) {
            const auto [decoded, out] = decodeString(input, piece);
            ASSERT_EQ(decoded, Decoded::done) << "cut at " << cut;
            ASSERT_EQ(out, expected + report) << "cut at " << cut << ", reads of " << piece;
            items = out.substr(0, out.size() - report.size());
        }
        // One more byte never takes back a printed item: what this cut printed goes on from what
        // the cut before printed, and grows exactly where a piece that prints a line ends.
        ASSERT_EQ(items.compare(0, before.size(), before), 0) << "cut at " << cut << " took back an item";
        const auto end = std::find(ends.begin(), ends.end(), cut);
        const bool completes = end != ends.end() && pieces[end - ends.begin()].printsLine;
        EXPECT_EQ(items.size() > before.size(), completes) << "cut at " << cut;
        grown += items.size() > before.size();
        before = items;
        lastCut = cut;
    }
    // The sweep reached the whole stream, and every item that prints a line showed up on the way.
    EXPECT_EQ(lastCut, stream.size());
    const auto lines =
        std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.printsLine; });
    EXPECT_EQ(grown, static_cast<std::size_t>(lines));
    std::string all;
    for (const Piece& piece : pieces)
        all += piece.line;
    EXPECT_EQ(before, all);
}

TEST(EndMarker, GivesBackWhatWasReadPastIt)
{
    // Whatever the size of the reads, the source is left just past the marker.
    const std::string stream =
        unhex("05 40934a0004000800 0069009a 401c000000000000 00000005 007f00ff 00000001 "
              "00010002 84 48 69 20 7e 80 01 02 03");
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{5}, std::size_t{42}, std::size_t{43}, std::string::npos}) {
        SCOPED_TRACE("reads of " + std::to_string(piece));
        StringSource in(stream, piece);
        StringSink out;
        EXPECT_EQ(decode(in.source(), out.sink()), Decoded::done);
        EXPECT_EQ(in.at, stream.size() - 3);
    }
}

TEST(DecoderOutput, DoublesMatchPrintfOverManyBitPatterns)
{
    // Exact ties such as 2^-13, whose 13th decimal is a 5 with nothing after (kept even); values
    // beside ties; a subnormal and the least normal; huge values; zeros, infinities and NaNs.
    std::vector<double> values = {0.0001220703125,
                                  0.0000000000005,
                                  2.5e-12,
                                  0.5e-12,
                                  1.5e-12,
                                  4.9e-324,
                                  2.2250738585072009e-308,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  1e22,
                                  1e23,
                                  9007199254740993.0,
                                  -0.0,
                                  0.0,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::nan(""),
                                  -std::nan(""),
                                  9999.999999999999,
                                  10000.0,
                                  0.1,
                                  1.0 / 3};
    SEEDED_ENGINE(engine, "DOUBLES_SEED", 20261221);
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = engine();
        if (i % 2)  // also within the generator's range, where a wrong last digit would show
            bits = (bits & 0x000FFFFFFFFFFFFF) | (0x3FFULL + i % 14 - 1) << 52;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    // Seven doubles a message, each value's line against printf's.
    for (std::size_t start = 0; start < values.size(); start += 7) {
        std::string input(1, '\x7f'), expected;
        for (std::size_t i = start; i < start + 7; ++i) {
            const double value = values[std::min(i, values.size() - 1)];
            input += doubleWire(value);
            expected += printed(value);
        }
        input += '\x80';
        expected += "\nRead " + std::to_string(input.size()) + " bytes from standard input.\n";
        ASSERT_EQ(decodeInProcess(input), expected);
    }
}

TEST(DecoderOutput, RoundTripsRandomMessages)
{
    SEEDED_ENGINE(engine, "ROUNDTRIP_SEED", 1921);
    std::string input, expected;
    for (int m = 0; m < 5000; ++m) {
        if (engine() % 2) {
            const auto mask = static_cast<unsigned char>(engine() % 128);
            input += static_cast<char>(mask);
            for (int slot = 0; slot < valueSlots; ++slot) {
                if (mask >> slot & 1) {
                    const std::uint64_t bits = engine();
                    double value;
                    std::memcpy(&value, &bits, sizeof value);
                    input += doubleWire(value);
                    expected += printed(value);
                } else {
                    const auto value = static_cast<std::int32_t>(engine());
                    input += intWire(value);
                    expected += printed(value);
                }
            }
        } else {
            const int length = 1 + engine() % maxTextLength;
            std::string text;
            for (int i = 0; i < length; ++i)
                text += static_cast<char>(1 + engine() % 255);  // any byte but NUL
            input += static_cast<char>(0x80 | length);
            input += text;
            expected += text + "\n";
        }
    }
    input += '\x80';
    expected += "\nRead " + std::to_string(input.size()) + " bytes from standard input.\n";
    const Result result = run(client, input);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.out, expected);
}

TEST(DecoderOutput, PrintsRandomBytesAsThePlainDecoderDoes)
{
    SEEDED_ENGINE(engine, "GARBAGE_SEED", 77);
    for (int i = 0; i < 40; ++i) {
        std::string input(engine() % 5000, '\0');
        for (char& c : input)
            c = static_cast<char>(engine());
        // Every fourth one without an early end marker, so that most of it is decoded.
        if (i % 4 == 0)
            for (char& c : input)
                if (static_cast<unsigned char>(c) == 0x80)
                    c = 0x7F;
        SCOPED_TRACE("input " + std::to_string(i) + " of " + std::to_string(input.size()) + " bytes");
        const Result result = run(client, input);
        ASSERT_EQ(result.status, 0);
        ASSERT_EQ(result.err, "");
        ASSERT_EQ(result.out, plainDecode(input));
    }
}

TEST(EndToEnd, ClientPrintsWhatTheLogRecords)
{
    TempDir dir;
    const Result result =
        run("cd " + quote(dir.path) + " && " + quote(SERVER) + " 3000 | tee stream.bin | " + client);
    ASSERT_EQ(result.status, 0);
    const Log log = readLog(readFile(dir.path + "/log_file.txt"));
    ASSERT_EQ(log.error, "");
    ASSERT_EQ(log.messages.size(), 3000U);
    std::string expected;
    for (const LogMessage& message : log.messages) {
        if (message.header & 0x80)
            expected += message.text + "\n";
        for (const LogValue& value : message.values)
            expected += value.decimal + "\n";
    }
    const std::string stream = readFile(dir.path + "/stream.bin");
    expected += "\nRead " + std::to_string(stream.size()) + " bytes from standard input.\n";
    EXPECT_EQ(result.out, expected);
    // The log's decimals come from the same formatter as the decoder's: the plain decoder, which
    // prints by printf, holds both to the stream.
    EXPECT_EQ(result.out, plainDecode(stream));
}

TEST(DecoderLive, ShowsEachItemOnATerminalAsSoonAsItIsComplete)
{
    // The decoder's output is a pseudo-terminal in raw mode; its input a pipe that we feed.
    const Terminal terminal = openTerminal();
    REQUIRE_TERMINAL(terminal);
    const int master = terminal.master;
    const Child child = spawn(CLIENT, terminal.slave);
    close(terminal.slave);

    std::string seen;
    // Reads from the terminal until want has appeared, for at most ten seconds.
    auto await = [&](const std::string& want) {
        for (int waited = 0; seen.find(want) == std::string::npos && waited < 1000; ++waited) {
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 10) > 0) {
                char buf[4096];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0)
                    seen.append(buf, n);
            }
        }
        return seen.find(want) != std::string::npos;
    };
    auto send = [&](const std::string& hex) {
        const std::string bytes = unhex(hex);
        ASSERT_EQ(write(child.in, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };

    // Half of the worked example: two values whole, the third cut after five of its bytes.
    send("05 40934a0004000800 0069009a 401c0000 00");
    EXPECT_TRUE(await("1234.500015259255\n27034\n"));
    EXPECT_EQ(seen, "1234.500015259255\n27034\n");
    send("000000 00000005 007f00ff 00000001 00010002 84 48 69 20");
    EXPECT_TRUE(await("7.000000000000\n5\n32767\n1\n258\n"));
    send("7e");
    EXPECT_TRUE(await("258\nHi ~\n"));
    // At the end marker the decoder ends, though its input stays open.
    send("80 00");
    EXPECT_TRUE(await("\nRead 43 bytes from standard input.\n"));
    EXPECT_EQ(finish(child, 10), 0);
    close(child.in);
    close(master);
}

namespace {

// Room for a message's text at its widest (seven doubles of over 300 characters), and the
// paths' wide stores past it.
constexpr int messageRoom = 4096;

// The message's wire bytes, with bytes after them that are not zeros, as a stream's next ones.
std::string padded(const std::string& wire)
{
    std::string bytes = wire;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(0xA5 ^ i);
    return bytes;
}

std::string printedByTable(const std::string& wire, int mask)
{
    const std::string bytes = padded(wire);
    char text[messageRoom];
    const char* const end = printByTable(text, reinterpret_cast<const unsigned char*>(bytes.data()), mask);
    return std::string(text, end - text);
}

// The running path's text, or nothing when it left the message to the printer table.
std::optional<std::string> printedByPath(const std::string& wire, int mask)
{
    const std::string bytes = padded(wire);
    char text[messageRoom];
    const char* const end = printByPath(text, reinterpret_cast<const unsigned char*>(bytes.data()), mask);
    if (!end)
        return std::nullopt;
    return std::string(text, end - text);
}

// Whether the formatter's fast path takes the double, worked out from printf's texts: 4 <= |x| <
// 10^4, and its twelfth decimal does not carry out of the last four (printed as 0000 where the
// exact digits are 9999: 60 decimals are exact for such a double, of 50 fraction bits at most).
bool fastDouble(double value)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 4 && magnitude < 10000))
        return false;
    char rounded[64], exact[128];
    std::snprintf(rounded, sizeof rounded, "%.12f", magnitude);
    std::snprintf(exact, sizeof exact, "%.60f", magnitude);
    return std::memcmp(std::strchr(rounded, '.') + 9, "0000", 4) != 0 ||
           std::memcmp(std::strchr(exact, '.') + 9, "9999", 4) != 0;
}

// Whether a vector path runs: the baseline takes no message itself.
bool vectorPathRuns()
{
    return decoderPath() != Path::baseline;
}

}  // namespace

// One numbers message, its text worked out once by printf, and whether the formatter's fast path
// takes every value in it (4 <= |x| < 10^4 with no carry out of the twelfth decimal, |n| < 10^8):
// exactly then a vector path takes the message.
struct Numbers {
    const char* what;
    int mask;
    std::string wire;
    const char* text;
    bool fast;
};

// Six ints that the fast path takes, after a value in slot 0: the least and the greatest of them.
const std::string fastInts =
    intWire(5) + intWire(-27034) + intWire(99999999) + intWire(-99999999) + intWire(0) + intWire(10000);
constexpr const char* fastIntsText = "5\n-27034\n99999999\n-99999999\n0\n10000\n";

Numbers first(const char* what, double value, const char* text, bool fast)
{
    return {what, 0x01, doubleWire(value) + fastInts, text, fast};
}

using PathsPrint = Rows<Numbers>;

TEST_P(PathsPrint, TheTablesTextAndTakeExactlyTheFastMessages)
{
    const Numbers& row = GetParam();
    const std::string text = std::string(row.text) + (row.mask == 0x01 ? fastIntsText : "");
    EXPECT_EQ(printedByTable(row.wire, row.mask), text);
    const std::optional<std::string> byPath = printedByPath(row.wire, row.mask);
    EXPECT_EQ(byPath.has_value(), vectorPathRuns() && row.fast)
        << decoderPathRow().name << (byPath ? " took" : " left") << " the message";
    if (byPath) {
        EXPECT_EQ(*byPath, text);
    }
    const std::string stream = std::string(1, static_cast<char>(row.mask)) + row.wire + "\x80";
    EXPECT_EQ(decodeInProcess(stream),
              text + "\nRead " + std::to_string(stream.size()) + " bytes from standard input.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, PathsPrint,
    testing::Values(
        // Exactly 13 fraction bits: the twelfth decimal is followed by a 5 and nothing, kept even
        // or rounded up to even, across the fast range and in every lane.
        Numbers{"seven ties of the twelfth decimal", 0x7F,
                doubleWire(4.0001220703125) + doubleWire(4.0003662109375) + doubleWire(9999.9998779296875) +
                    doubleWire(1234.0006103515625) + doubleWire(-5000.5001220703125) +
                    doubleWire(8191.5001220703125) + doubleWire(4095.9998779296875),
                "4.000122070312\n4.000366210938\n9999.999877929688\n1234.000610351562\n-5000.500122070312\n"
                "8191.500122070312\n4095.999877929688\n",
                true},
        Numbers{"ties between ints", 0x55,
                doubleWire(16.0001220703125) + intWire(-1) + doubleWire(512.3333740234375) + intWire(7) +
                    doubleWire(-7.9998779296875) + intWire(12345678) + doubleWire(100.4998779296875),
                "16.000122070312\n-1\n512.333374023438\n7\n-7.999877929688\n12345678\n100.499877929688\n",
                true},
        Numbers{"ties in the high slots", 0x70,
                intWire(1) + intWire(2) + intWire(3) + intWire(4) + doubleWire(2047.0001220703125) +
                    doubleWire(4.0001220703125) + doubleWire(-9999.9998779296875),
                "1\n2\n3\n4\n2047.000122070312\n4.000122070312\n-9999.999877929688\n", true},
        // The fast range's edges.
        first("four", 4.0, "4.000000000000\n", true),
        first("the last below ten thousand", 0x1.387ffffffffffp+13, "9999.999999999998\n", true),
        first("the last below four", 0x1.fffffffffffffp+1, "4.000000000000\n", false),
        first("ten thousand", 10000.0, "10000.000000000000\n", false),
        Numbers{"the least int not fast", 0x00,
                intWire(1) + intWire(100000000) + intWire(3) + intWire(4) + intWire(5) + intWire(6) +
                    intWire(7),
                "1\n100000000\n3\n4\n5\n6\n7\n", false},
        Numbers{"the least int", 0x00,
                intWire(1) + intWire(2) + intWire(3) + intWire(4) + intWire(5) + intWire(6) +
                    intWire(INT32_MIN),
                "1\n2\n3\n4\n5\n6\n-2147483648\n", false},
        // A twelfth decimal that carries into the whole part, across a power of ten.
        first("a carry to ten", 0x1.3ffffffffffffp+3, "10.000000000000\n", false),
        first("a carry to minus ten", -0x1.3ffffffffffffp+3, "-10.000000000000\n", false),
        first("a carry to a hundred", 0x1.8ffffffffffffp+6, "100.000000000000\n", false),
        first("a carry to a thousand", 0x1.f3fffffffffffp+9, "1000.000000000000\n", false),
        first("a carry to five", 0x1.3fffffffffe3ep+2, "5.000000000000\n", false),
        first("a carry out of the last four decimals", 0x1.39185230a4615p+6, "78.273751030000\n", false),
        // Whole parts on both sides of the powers of ten at which the exact path splits its digits.
        first("ten thousand and a half", 10000.5, "10000.500000000000\n", false),
        first("ten to the eighth less one", 99999999.0, "99999999.000000000000\n", false),
        first("ten to the eighth less a half", 99999999.5, "99999999.500000000000\n", false),
        first("ten to the eighth", 100000000.0, "100000000.000000000000\n", false),
        first("ten to the eighth and a quarter", 100000000.25, "100000000.250000000000\n", false),
        first("the last below ten to the sixteenth", 0x1.1c37937e07fffp+53, "9999999999999998.000000000000\n",
              false),
        first("ten to the sixteenth", 0x1.1c37937e08000p+53, "10000000000000000.000000000000\n", false),
        first("minus ten to the sixteenth", -0x1.1c37937e08000p+53, "-10000000000000000.000000000000\n",
              false),
        first("the next after ten to the sixteenth", 0x1.1c37937e08001p+53,
              "10000000000000002.000000000000\n", false),
        first("the last below ten to the sixteenth and ten to the eighth", 0x1.1c3793adb707fp+53,
              "10000000099999998.000000000000\n", false),
        first("ten to the sixteenth and ten to the eighth", 0x1.1c3793adb7080p+53,
              "10000000100000000.000000000000\n", false),
        first("the last below ten to the seventeenth", 0x1.6345785d89fffp+56,
              "99999999999999984.000000000000\n", false),
        first("ten to the seventeenth", 0x1.6345785d8a000p+56, "100000000000000000.000000000000\n", false),
        first("ten to the nineteenth", 0x1.158e460913d00p+63, "10000000000000000000.000000000000\n", false),
        first("the last below two to the sixty fourth", 0x1.fffffffffffffp+63,
              "18446744073709549568.000000000000\n", false)),
    rowName<Numbers>);

namespace {

// Words of four bytes that are a value of the fast path however they are read: as an int (bits
// 16-23, 8-15, 24-31, 0-7: the third byte is 0 to 4 or 0xFB to 0xFF), and as the first or the
// second half of a double (0x40 or 0xC0, then 0x10 to 0xC2: 4 <= |x| < 10^4). A message of them
// reads as fast values under every mask, its own and the mirrored one alike, so that only a path
// that reads the mask as it is prints its text.
const char* const chameleons[] = {"40930001", "c01204fe", "40c2fb7f", "40100000", "c0580233",
                                  "40a1ff10", "40200199", "c0c30342", "4045fc00", "4077005a",
                                  "c030feee", "40b60201", "40610477", "c09efd08"};
// Word k as an int, and words k and k + 1 as a double, by printf.
const char* const chameleonInts[] = {"4231937",   "79696638", "-79641985", "4198400",   "46159923",
                                     "-12541680", "20979865", "62964546",  "-62896896", "4224858",
                                     "-20958994", "37795329", "71328119",  "-37708280"};
const char* const chameleonDoubles[] = {
    "1216.001709252886", "-4.504876148129",   "9718.994142532349",  "4.000002866146",  "-96.034378202629",
    "2303.531739235110", "8.003126167112",    "-9734.517586467788", "43.968757684809", "368.022155944242",
    "-16.995822948871",  "5634.004888595190", "136.139618216061"};

}  // namespace

TEST(PathsPrint, AMessageThatReadsAsFastValuesUnderTheMirroredMaskToo)
{
    std::string all, expected;
    for (int mask = 0; mask <= paramMask; ++mask) {
        SCOPED_TRACE("mask " + std::to_string(mask));
        std::string wire, text;
        int word = 0;
        for (int slot = 0; slot < valueSlots; ++slot) {
            const bool isDouble = mask >> slot & 1;
            wire += unhex(chameleons[word]);
            if (isDouble)
                wire += unhex(chameleons[word + 1]);
            text += std::string(isDouble ? chameleonDoubles[word] : chameleonInts[word]) + "\n";
            word += isDouble ? 2 : 1;
        }
        EXPECT_EQ(printedByTable(wire, mask), text);
        const std::optional<std::string> byPath = printedByPath(wire, mask);
        EXPECT_EQ(byPath.has_value(), vectorPathRuns()) << decoderPathRow().name;
        if (byPath) {
            EXPECT_EQ(*byPath, text);
        }
        all += static_cast<char>(mask) + wire;
        expected += text;
    }
    all += '\x80';
    expected += "\nRead " + std::to_string(all.size()) + " bytes from standard input.\n";
    EXPECT_EQ(decodeInProcess(all), expected);
    // And the program, which runs the same path.
    const Result result = run(client, all);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
}

TEST(PathsPrint, WhatThePrinterTablePrintsAndTakeExactlyTheFastMessages)
{
    // Random messages of values in and near the fast ranges, and anywhere: the running path
    // against the printer table, the decoder's own format.
    SEEDED_ENGINE(engine, "PATHS_SEED", 3701);
    int taken = 0, messages = 0;
    for (int m = 0; m < 20000; ++m) {
        const int mask = static_cast<int>(engine() % (paramMask + 1));
        std::string wire;
        bool fast = true;
        for (int slot = 0; slot < valueSlots; ++slot) {
            const std::uint64_t bits = engine();
            if (mask >> slot & 1) {
                // Mostly an exponent of 4 to 2^14, the fast range and its edges; now and then any.
                const std::uint64_t exponent = 0x400 + bits % 15;
                const double value =
                    m % 50 == 0 ? fromBits(bits) : fromBits((bits & 0x800FFFFFFFFFFFFF) | exponent << 52);
                fast &= fastDouble(value);
                wire += doubleWire(value);
            } else {
                // Mostly within 10^8 in magnitude, and its edges; now and then any.
                const auto value =
                    static_cast<std::int32_t>(m % 50 == 1 ? bits : (bits % 200000003) - 100000001);
                fast &= value > -100000000 && value < 100000000;
                wire += intWire(value);
            }
        }
        const std::string table = printedByTable(wire, mask);
        const std::optional<std::string> byPath = printedByPath(wire, mask);
        ++messages;
        taken += byPath.has_value();
        ASSERT_EQ(byPath.has_value(), vectorPathRuns() && fast)
            << decoderPathRow().name << (byPath ? " took" : " left") << " the message of mask " << mask;
        if (byPath) {
            ASSERT_EQ(*byPath, table) << "mask " << mask;
        }
    }
    // The sample holds both kinds: messages that a vector path takes, and messages it leaves.
    EXPECT_GT(taken, vectorPathRuns() ? messages / 10 : -1);
    EXPECT_LT(taken, messages);
}

namespace {

#if MSGSTREAM_VECTOR_PATHS
// What the CPU has, as the kernel reports it: each path's instruction sets by the kernel's names,
// written out here, apart from the decoder's table and from glibc's record.
struct KernelPath {
    Path path;
    std::vector<std::string> flags;
};

std::vector<std::string> cpuFlags()
{
    std::istringstream info(readFile("/proc/cpuinfo"));
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::vector<std::string> flags;
            for (std::string word; words >> word;)
                flags.push_back(word);
            return flags;
        }
    return {};
}
#endif

// The row of the table named so; the test fails on a name that it does not have.
const PathRow& rowNamed(const std::string& name)
{
    for (const PathRow& row : pathRows)
        if (name == row.name)
            return row;
    ADD_FAILURE() << "no path named " << name;
    return pathRows.back();
}

// The highest path of the table whose every feature is active, but for the one masked.
Path highestAllowed(const std::string& masked = "")
{
    for (const PathRow& row : pathRows) {
        bool allowed = true;
        for (int i = 0; i < row.featureCount; ++i)
            allowed &= featureActive(row.features[i]) && masked != row.features[i].name;
        if (allowed)
            return row.path;
    }
    return Path::baseline;
}

// What client --version says under the tunables given, added to those that the run has.
Result versionUnder(const std::string& mask)
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::string value = tunables ? tunables : "";
    if (!mask.empty())
        value += (value.empty() ? "glibc.cpu.hwcaps=-" : ",-") + mask;
    return run("GLIBC_TUNABLES=" + quote(value) + " " + client + " --version");
}

// Whether the CPU has every feature of the row, whatever glibc's tunables mask.
bool cpuHas(const PathRow& row)
{
#if MSGSTREAM_VECTOR_PATHS
    bool has = true;
    for (int i = 0; i < row.featureCount; ++i)
        has &= x86_cpu_present(row.features[i].index);
    return has;
#else
    return row.featureCount == 0;
#endif
}

}  // namespace

// The tests run once for each path, forced lower by masking features in glibc's record: the run
// names the path that it expects. In the plain run the decoder takes the highest path whose every
// feature glibc's record holds active, and with no tunable set, the one that the kernel's flags
// give: the test asks for exactly that path, on every CPU.
TEST(DecoderPath, IsTheHighestThatGlibcAllows)
{
    const Path path = decoderPath();
    const std::string version = "client (msgstream) " VERSION "\n" + versionLineOf(path);
    EXPECT_EQ(run(client + " --version").out, version);
    EXPECT_EQ(path, highestAllowed());
    if (const char* expected = std::getenv("EXPECTED_PATH")) {
        // On a CPU that lacks the path, the run is of the highest that it has.
        const PathRow& row = rowNamed(expected);
        if (cpuHas(row)) {
            EXPECT_EQ(path, row.path) << "the run expects " << expected;
        }
        return;
    }
#if MSGSTREAM_VECTOR_PATHS
    if (std::getenv("GLIBC_TUNABLES") == nullptr) {
        const std::vector<KernelPath> kernel = {
            {Path::avx512,
             {"avx2", "avx512f", "avx512bw", "avx512cd", "avx512vl", "avx512ifma", "avx512vbmi",
              "avx512_vbmi2", "bmi1", "bmi2", "popcnt"}},
            {Path::avx2, {"avx2", "bmi1", "bmi2", "popcnt"}},
            {Path::baseline, {}}};
        const std::vector<std::string> flags = cpuFlags();
        for (const KernelPath& candidate : kernel)
            if (std::all_of(candidate.flags.begin(), candidate.flags.end(), [&](const std::string& flag) {
                    return std::find(flags.begin(), flags.end(), flag) != flags.end();
                })) {
                EXPECT_EQ(path, candidate.path)
                    << "the kernel's flags allow a path that the decoder does not take";
                break;
            }
    }
#endif
}

// Each feature that glibc's tunables can mask, masked: the client then runs the path that the table
// gives, and says so. (glibc 2.36 has no names for AVX512_IFMA, AVX512_VBMI and AVX512_VBMI2.)
struct Masking {
    const char* what;
    const char* feature;
};

using MaskedFeature = Rows<Masking>;

TEST_P(MaskedFeature, LeavesThePathThatTheTableGives)
{
    const Masking& row = GetParam();
    const Result result = versionUnder(row.feature);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "client (msgstream) " VERSION "\n" + versionLineOf(highestAllowed(row.feature)));
}

INSTANTIATE_TEST_SUITE_P(DecoderPath, MaskedFeature,
                         testing::Values(Masking{"AVX2", "AVX2"}, Masking{"AVX512F", "AVX512F"},
                                         Masking{"AVX512BW", "AVX512BW"}, Masking{"AVX512CD", "AVX512CD"},
                                         Masking{"AVX512VL", "AVX512VL"}, Masking{"BMI1", "BMI1"},
                                         Masking{"BMI2", "BMI2"}, Masking{"POPCNT", "POPCNT"}),
                         rowName<Masking>);

// Each path's features are the instruction sets that its region compiles for, no more and no less:
// the compiler's name of each is glibc's, lower case and without its underscores (BMI1 is bmi), and
// AVX2, which the AVX-512 region's avx512f implies, is asked for there too.
TEST(PathTable, AsksForWhatEachRegionCompilesFor)
{
    for (const PathRow& row : pathRows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> target, asked;
        std::istringstream sets(row.target);
        for (std::string set; std::getline(sets, set, ',');)
            target.push_back(set);
        for (int i = 0; i < row.featureCount; ++i) {
            std::string name;
            for (const char* c = row.features[i].name; *c; ++c)
                if (*c != '_')
                    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
            if (name == "bmi1")
                name = "bmi";
            if (!(name == "avx2" && row.path == Path::avx512))
                asked.push_back(name);
        }
        std::sort(target.begin(), target.end());
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, target);
    }
    // The rows, from the highest path down, each name once.
    std::vector<Path> order;
    for (const PathRow& row : pathRows)
        order.push_back(row.path);
#if MSGSTREAM_VECTOR_PATHS
    EXPECT_EQ(order, (std::vector<Path>{Path::avx512, Path::avx2, Path::baseline}));
#else
    EXPECT_EQ(order, std::vector<Path>{Path::baseline});
#endif
}
