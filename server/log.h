// The transmission log's writers: a readable record of every byte that the generator sends.
#pragma once

#include <cstdint>
#include <cstdio>

// The byte's eight bits, most significant first. The text lives in one static buffer, so each
// call overwrites the one before.
const char* toBinary(unsigned char byte);

// A value line and, below it, the value's wire bytes in wire order.
void logDouble(std::FILE* log, double value, const unsigned char* wire);
void logInt(std::FILE* log, std::int32_t value, const unsigned char* wire);
