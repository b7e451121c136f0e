// The text of a value, exactly as printf's conversions write it, for the log and the decoder.
#pragma once

#include <cfloat>
#include <cstdint>

// The decimals of "%.12f".
constexpr int doubleDecimals = 12;
// The widest "%.12f": -DBL_MAX has a sign, 309 digits, the point and the decimals.
constexpr int maxDoubleText = 1 + (DBL_MAX_10_EXP + 1) + 1 + doubleDecimals;
// The widest "%d": -2147483648.
constexpr int maxIntText = 11;

// Each writes its text at out, with no NUL after it, and returns the text's end. out must have
// room for the widest text of its kind (maxDoubleText, maxIntText, 2 and 10 bytes): bytes after a
// shorter text, within that room, may be overwritten.
inline char* formatDouble(char* out, double value);     // "%.12f"
inline char* formatInt(char* out, std::int32_t value);  // "%d"
char* formatByte(char* out, unsigned char byte);        // "%02x"
char* formatHexAlt(char* out, std::uint32_t value);     // "%#010x": no 0x for 0, so 0000000000

// The common double and int are inline, so that a printer compiled against them takes them whole
// in any build, with or without link-time optimisation. The tables that they copy from are built
// once, in format.cpp, not again by every includer's compiler.
#include "format/fastpath.h"
