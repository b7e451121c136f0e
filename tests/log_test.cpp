// The log's writers on fixed values: every line exactly as the generator must write it.
#include <cfloat>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "server/log.h"
#include "tests/kit/bytes.h"
#include "tests/kit/process.h"

namespace {

// What one writer puts into a buffer of logChunk bytes.
template <typename Write>
std::string written(Write write)
{
    // The array starts uninitialised, so only the part that the writer reports may be read. It has
    // to hold the longest entry tested: the widest double takes 395 characters, 362 in its first
    // line and 33 in its second.
    char out[logChunk];
    // The writer's return value marks where its output stops, so no terminating NUL is needed; the
    // string copies the bytes before the array goes out of scope.
    return {out, write(out)};
}

std::string doubleLines(double value)
{
    // Kept in a named string because the writer gets a bare pointer into it, which must stay valid
    // until the call returns.
    const std::string wire = doubleWire(value);
    return written([&](char* out) {
        return logDouble(out, value, reinterpret_cast<const unsigned char*>(wire.data()));
    });
}

// The hex in brackets shows the value, the second line its bytes in wire order, which is not plain
// big-endian: 27034 is 0x0000699a but goes out as 00 69 00 9a, and the 0x80 that leads the least
// int comes third.
std::string intLines(std::int32_t value)
{
    const std::string wire = intWire(value);
    return written(
        [&](char* out) { return logInt(out, value, reinterpret_cast<const unsigned char*>(wire.data())); });
}

std::string numbersHeader(unsigned char header)
{
    return written([&](char* out) { return logNumbersHeader(out, header); });
}

// The length is passed beside the header, so a row must keep the two in step: the high bit marks a
// text and the low seven bits hold its length, as in 0x84 with 4 or 0xFF with 127.
std::string textHeader(unsigned char header, int length)
{
    return written([&](char* out) { return logTextHeader(out, header, length); });
}

// A text's character lines and their end, as the generator writes them one character at a time.
std::string textLines(const std::string& text)
{
    std::string lines;
    // Each character gets a fresh buffer, so the pieces are joined here; the end is added once,
    // even after an empty text.
    for (char c : text)
        lines += written([&](char* out) { return logChar(out, c); });
    return lines + written(logTextEnd);
}

}  // namespace

TEST(LogLines, AreExactForFixedValues)
{
    // The writers run while this table is built, so the loop below only compares strings.
    const struct {
        const char* what;
        std::string lines;
        std::string expected;
    } cases[] = {
        {"int 0: the alternate form has no prefix", intLines(0),
         "Sending int = 0 (0000000000)\n00 00 00 00\n"},
        {"int 27034", intLines(27034), "Sending int = 27034 (0x0000699a)\n00 69 00 9a\n"},
        {"least int", intLines(INT_MIN), "Sending int = -2147483648 (0x80000000)\n00 00 80 00\n"},
        {"greatest int", intLines(INT_MAX), "Sending int = 2147483647 (0x7fffffff)\nff ff 7f ff\n"},
        {"-1", intLines(-1), "Sending int = -1 (0xffffffff)\nff ff ff ff\n"},
        {"double: two spaces after every byte", doubleLines(7.0),
         "Sending double = 7.000000000000 (0x401c000000000000)\n40  1c  00  00  00  00  00  00  \n"},
        {"the largest double the generator makes", doubleLines(10000.0),
         "Sending double = 10000.000000000000 (0x40c3880000000000)\n40  c3  88  00  00  00  00  00  \n"},
        {"a double that rounds up in its twelfth decimal", doubleLines(2.0 / 3),
         "Sending double = 0.666666666667 (0x3fe5555555555555)\n3f  e5  55  55  55  55  55  55  \n"},
        {"the widest double", doubleLines(-DBL_MAX),
         "Sending double = -"
         "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276"
         "68781715404589535143824642343213268894641827684675467035375169860499105765512820762454900903893"
         "28944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299"
         "881250404026184124858368.000000000000 (0xffefffffffffffff)\n"
         "ff  ef  ff  ff  ff  ff  ff  ff  \n"},
        {"a numbers header", numbersHeader(0x00), "00000000\n"},
        {"one character: the word stays plural", textHeader(0x81, 1), "10000001 (1 characters)\n"},
        {"the longest text", textHeader(0xFF, 127), "11111111 (127 characters)\n"},
        {"a text's characters, as sent", textLines("Hi ~"), "Hi ~\n"},
        {"the blank line after a message", written(logBlankLine), "\n"},
        {"the end line has no newline", written(logEndLine), "10000000"},
    };
    // A mismatch does not stop the loop, and what tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.lines, c.expected) << c.what;
}

TEST(LogLines, WriteTheWorkedExampleAsTheReadmeShowsIt)
{
    // The header's lowest bit stands for the first value: 0x05 has bits 0 and 2 set, so the first
    // and third of the seven values are doubles and the rest ints. The .0 in 32767.0 matters,
    // since integer division would give 0 and lose the fraction .500015259255.
    const std::string block = numbersHeader(0x05) + doubleLines(1234 + 16384 / 32767.0) + intLines(27034) +
                              doubleLines(7.0) + intLines(5) + intLines(32767) + intLines(1) + intLines(258) +
                              written(logBlankLine) + textHeader(0x84, 4) + textLines("Hi ~") +
                              written(logBlankLine) + written(logEndLine);
    // One literal serves both checks, against the writers and against the README, so a change of
    // format must be made in both places. It ends without a newline, as the end line does, and the
    // README search adds one before the fence.
    const std::string expected = "00000101\n"
                                 "Sending double = 1234.500015259255 (0x40934a0004000800)\n"
                                 "40  93  4a  00  04  00  08  00  \n"
                                 "Sending int = 27034 (0x0000699a)\n"
                                 "00 69 00 9a\n"
                                 "Sending double = 7.000000000000 (0x401c000000000000)\n"
                                 "40  1c  00  00  00  00  00  00  \n"
                                 "Sending int = 5 (0x00000005)\n"
                                 "00 00 00 05\n"
                                 "Sending int = 32767 (0x00007fff)\n"
                                 "00 7f 00 ff\n"
                                 "Sending int = 1 (0x00000001)\n"
                                 "00 00 00 01\n"
                                 "Sending int = 258 (0x00000102)\n"
                                 "00 01 00 02\n"
                                 "\n"
                                 "10000100 (4 characters)\n"
                                 "Hi ~\n"
                                 "\n"
                                 "10000000";
    EXPECT_EQ(block, expected);
    // The README shows the same block, ended by its fence.
    EXPECT_NE(readFile(SOURCE_DIR "/README.md").find("```\n" + expected + "\n```\n"), std::string::npos);
}

TEST(ToBinary, WritesEightBitsMostSignificantFirst)
{
    // 0x80, 0x01 and 0x05 read differently backwards, so a reversed bit order fails; 0x00 and 0x01
    // also show that leading zeros are kept.
    const struct {
        unsigned char byte;
        const char* bits;
    } cases[] = {
        {0x00, "00000000"}, {0x80, "10000000"}, {0xFF, "11111111"}, {0x05, "00000101"}, {0x01, "00000001"}};
    for (const auto& c : cases) {
        const char* bits = toBinary(c.byte);
        // Compares the text, and must do so before the next call: for 0x05 the complement 0xFA
        // would leave 11111010 in the buffer. The check after it compares addresses, not text.
        EXPECT_STREQ(bits, c.bits);
        // One static buffer: the next call writes over this text, where the caller must not keep it.
        EXPECT_EQ(toBinary(static_cast<unsigned char>(~c.byte)), bits);
    }
}
