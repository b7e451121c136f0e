// Strict readers of the stream and the log: any byte out of place is an error. They decode with
// their own code, not the programs', so that a fault in stream/ cannot hide behind itself.
#include "tests/kit/readers.h"

#include <cstdio>
#include <cstring>

// Parses the generator's two outputs into structs, stopping at the first fault with a description
// in error and the messages before it kept. readStream moves a cursor over the bytes: a header,
// then either a text or seven values. readLog does the same by lines: a header line, then one text
// line or two lines for each of seven slots, then a blank line. The small line parsers between
// them check the exact form before they convert anything, and readLog adds the block number to
// what they refuse.
Stream readStream(const std::string& bytes)
{
    Stream stream;
    std::size_t at = 0;
    // Moves the cursor only when n bytes remain; what was just taken then lies right before at.
    auto take = [&](std::size_t n) {
        if (at + n > bytes.size())
            return false;
        at += n;
        return true;
    };
    // The byte i places after the current one, as an unsigned number.
    auto byte = [&](std::size_t i) -> std::uint64_t { return static_cast<unsigned char>(bytes[at + i]); };
    while (take(1)) {
        const unsigned char header = bytes[at - 1];
        // Tested before the text bit, which 0x80 also has: a text of length 0 would look the same,
        // so this value can only be the end.
        if (header == 0x80) {
            if (at != bytes.size())
                stream.error = "bytes after the end marker";
            return stream;
        }
        Message message{header, {}, {}};
        if (header & 0x80) {
            const std::size_t length = header & 0x7F;
            // A text cut short leaves the loop and is reported as a missing end marker.
            if (!take(length))
                break;
            message.text = bytes.substr(at - length, length);
        } else {
            for (int slot = 0; slot < 7; ++slot) {
                // The lowest bit belongs to the first slot: header 0x05 makes slots 0 and 2
                // doubles, so 2 * 8 + 5 * 4 = 36 bytes follow.
                const bool isDouble = header >> slot & 1;
                const std::size_t size = isDouble ? 8 : 4;
                // byte() looks ahead of the cursor without a bounds check, so the size is checked
                // here; the take below then cannot fail.
                if (at + size > bytes.size()) {
                    stream.error = "cut inside a value";
                    return stream;
                }
                Value value{isDouble, 0, 0, bytes.substr(at, size)};
                if (isDouble) {
                    std::uint64_t bits = 0;
                    for (std::size_t i = 0; i < 8; ++i)
                        bits = bits << 8 | byte(i);  // most significant first
                    std::memcpy(&value.d, &bits, sizeof bits);
                } else {
                    // Bits 16-23, 8-15, 24-31, then 0-7.
                    const auto bits =
                        static_cast<std::uint32_t>(byte(0) << 16 | byte(1) << 8 | byte(2) << 24 | byte(3));
                    // The bytes 02 03 01 04 thus give 0x01020304.
                    std::memcpy(&value.i, &bits, sizeof bits);
                }
                take(size);
                message.values.push_back(value);
            }
        }
        stream.messages.push_back(message);
    }
    stream.error = "no end marker";
    return stream;
}

namespace {

bool lowerHex(const std::string& digits)
{
    // Refusing an empty string also matters to the callers, whose std::stoi and std::stoull throw
    // when there are no digits.
    return !digits.empty() && digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Reads count lowercase "hh" pairs, each followed by sep and the last by lastSep, that make up
// the whole line.
bool readBytes(const std::string& line, int count, const std::string& sep, const std::string& lastSep,
               std::string& wire)
{
    // Eight pairs with two spaces after each, the last included, make 8 * 4 = 32 characters; four
    // with single spaces between them make 4 * 2 + 3 = 11.
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const std::string& after = i + 1 < count ? sep : lastSep;
        // The length test comes first, so that substr and compare start inside the line or at its
        // end.
        if (at + 2 > line.size() || !lowerHex(line.substr(at, 2)) ||
            line.compare(at + 2, after.size(), after) != 0)
            return false;
        // wire grows as pairs are read and may be partly filled when a later pair is refused.
        wire += static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16));
        at += 2 + after.size();
    }
    // Anything left after the last separator fails the line.
    return at == line.size();
}

bool readBits(const std::string& bits, unsigned& value)
{
    if (bits.size() != 8 || bits.find_first_not_of("01") != std::string::npos)
        return false;
    // Eight binary digits give at most 255, and the check above keeps std::stoul from throwing.
    value = std::stoul(bits, nullptr, 2);
    return true;
}

// "Sending double = D (0xHHHHHHHHHHHHHHHH)" or "Sending int = D (0xHHHHHHHH)", the int's
// hex in printf's alternate form, which is ten zeros for 0.
bool readValueLine(const std::string& line, bool isDouble, LogValue& value)
{
    const std::string prefix = isDouble ? "Sending double = " : "Sending int = ";
    const std::size_t open = line.find(" (");
    // The prefix is compared first, so line is not empty by the time back() is called.
    if (line.compare(0, prefix.size(), prefix) != 0 || open == std::string::npos || line.back() != ')')
        return false;
    // The decimal is kept as text and is not compared with the hex here.
    value.decimal = line.substr(prefix.size(), open - prefix.size());
    // The 3 characters left out of the count are the space and parenthesis at open and the closing
    // parenthesis.
    const std::string hex = line.substr(open + 2, line.size() - open - 3);
    if (!isDouble && hex == "0000000000") {
        value.hex = 0;
        return true;
    }
    const std::size_t digits = isDouble ? 16 : 8;
    if (hex.size() != digits + 2 || hex.compare(0, 2, "0x") != 0 || !lowerHex(hex.substr(2)))
        return false;
    value.hex = std::stoull(hex.substr(2), nullptr, 16);
    return true;
}

}  // namespace

Log readLog(const std::string& text)
{
    Log log;
    std::size_t at = 0;
    std::string line;
    // The next line without its newline; false at the end of the text, where the unterminated
    // rest is left in line.
    auto next = [&] {
        const std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) {
            line = text.substr(at);
            at = text.size();
            return false;
        }
        line = text.substr(at, nl - at);
        at = nl + 1;
        return true;
    };
    auto fail = [&](const std::string& what) {
        // Blocks count from 0, as the size is the number of whole blocks read before this one.
        log.error = what + " in block " + std::to_string(log.messages.size()) + ": \"" + line + "\"";
        return log;
    };

    while (next()) {
        LogMessage message{0, 0, {}, {}};
        const std::string bits = line.substr(0, 8);
        if (!readBits(bits, message.header))
            return fail("bad header bits");
        if (message.header & 0x80) {
            // sscanf alone would accept extra spaces or a different ending, so the line is built
            // again from the parsed length and must match exactly. Skipping 8 characters is within
            // the line because readBits has required that many.
            if (std::sscanf(line.c_str() + 8, " (%d", &message.length) != 1 ||
                line != bits + " (" + std::to_string(message.length) + " characters)")
                return fail("bad text header");
            // The text must sit on one line; a newline inside it would cut the line short of its
            // length.
            if (!next() || static_cast<int>(line.size()) != message.length)
                return fail("bad text line");
            message.text = line;
        } else {
            if (line.size() != 8)
                return fail("bad numbers header");
            for (int slot = 0; slot < 7; ++slot) {
                LogValue value{(message.header >> slot & 1) != 0, "", 0, ""};
                if (!next() || !readValueLine(line, value.isDouble, value))
                    return fail("bad value line");
                // next() runs first and moves line on from the value line to its byte line; the
                // two kinds differ in pair count and separators.
                const bool bytesRead = value.isDouble ? next() && readBytes(line, 8, "  ", "  ", value.wire)
                                                      : next() && readBytes(line, 4, " ", "", value.wire);
                if (!bytesRead)
                    return fail("bad byte line");
                message.values.push_back(value);
            }
        }
        if (!next() || !line.empty())
            return fail("missing blank line");
        log.messages.push_back(message);
    }
    // The loop stops at the unterminated rest, so the end line must have no newline. With one, it
    // would be read as a block header and refused as a bad text header.
    if (line != "10000000")
        return fail("bad end line");
    return log;
}
