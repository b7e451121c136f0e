// Byte fixtures: streams written as hex, and single values as the stream's writers send them.
#pragma once

#include <cstdint>
#include <string>

// The bytes that a string of hex digits (spaces allowed) stands for.
std::string unhex(const std::string& hex);

// One value's wire bytes, by the stream's own writers.
std::string intWire(std::int32_t value);
std::string doubleWire(double value);

// The double whose IEEE 754 bit pattern is bits.
double fromBits(std::uint64_t bits);
