// Readers of what the generator writes, the stream's bytes and the log's lines, that share no
// code with the programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Value {
    bool isDouble;
    std::int32_t i;
    double d;
    std::string wire;  // the value's bytes as they stood in the stream
};

struct Message {
    unsigned char header;
    std::vector<Value> values;  // numbers messages
    std::string text;           // text messages
};

// The messages up to the end marker. error is empty when the bytes are one whole stream that
// ends with the marker and nothing after it.
struct Stream {
    std::vector<Message> messages;
    std::string error;
};
Stream readStream(const std::string& bytes);

struct LogValue {
    bool isDouble;
    std::string decimal;  // as the value line prints it
    std::uint64_t hex;    // the number in the parentheses
    std::string wire;     // the bytes of the byte line
};

struct LogMessage {
    unsigned header;  // read back from the bit string
    int length;       // the "(n characters)" of a text
    std::vector<LogValue> values;
    std::string text;
};

// The log's blocks. error is empty when every line has its exact form, the blocks are followed
// by the end line, and nothing follows that.
struct Log {
    std::vector<LogMessage> messages;
    std::string error;
};
Log readLog(const std::string& text);
