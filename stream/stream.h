// The message stream that both programs speak: its constants, header classes and value byte orders.
#pragma once

#include <cstdint>

constexpr unsigned char endMarker = 0x80;
constexpr unsigned char kindBit = 0x80;
constexpr unsigned char paramMask = 0x7F;
constexpr int valueSlots = 7;
constexpr int intSize = 4;
constexpr int doubleSize = 8;
constexpr int maxTextLength = 127;

enum class Kind { end, numbers, text };

struct Header {
    Kind kind;
    int param;  // the type mask of a numbers message, the length of a text
};

Header classify(unsigned char byte);

// The bytes of a numbers message after its header: four per int and eight per double.
int valuesSize(int mask);

void intToWire(std::int32_t value, unsigned char* wire);
std::int32_t intFromWire(const unsigned char* wire);

void doubleToWire(double value, unsigned char* wire);
double doubleFromWire(const unsigned char* wire);
