// The transmission log's writers: a readable record of every byte that the generator sends.
#pragma once

#include <cstdint>

#include "format/format.h"

// The byte's eight bits, most significant first. The text lives in one static buffer, so each
// call overwrites the one before.
const char* toBinary(unsigned char byte);

// Room for the longest of the writers' outputs, the two lines of any double: "Sending double = ",
// the value, " (0x", sixteen digits and ")\n"; then eight bytes of four characters and "\n".
constexpr int logChunk = 17 + maxDoubleText + 4 + 16 + 2 + 8 * 4 + 1;

// Each writer puts its lines at out, which has room for logChunk bytes, and returns their end.
// A header line: the header's bits, and for a text its length.
char* logNumbersHeader(char* out, unsigned char header);
char* logTextHeader(char* out, unsigned char header, int length);
// A value line and, below it, the value's wire bytes in wire order.
char* logDouble(char* out, double value, const unsigned char* wire);
char* logInt(char* out, std::int32_t value, const unsigned char* wire);
// A text's lines: each character as it was sent, then the newline after the last.
char* logChar(char* out, char c);
char* logTextEnd(char* out);
// The empty line after every message.
char* logBlankLine(char* out);
// The end marker's bits, with no newline after them: the log's last line.
char* logEndLine(char* out);
