// An independent model of the generator: for one seed and argument, the exact stream and log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One flush point that had bytes to hand over: to the log or to standard output, and how many.
struct Flush {
    bool toLog;
    std::size_t bytes;
    bool operator==(const Flush& other) const { return toLog == other.toLog && bytes == other.bytes; }
};

struct Transmission {
    std::string stream;
    std::string log;
    std::vector<Flush> flushes;  // in the order they happen
};

// whole + b / 32767.0 as double arithmetic gives it, worked out without floating point.
double generatorDouble(unsigned whole, unsigned b);

// count is the argument's value, or nullopt for a run without one.
Transmission model(std::uint32_t seed, std::optional<long long> count);

// The model's run, for a seed from first to last (seconds of the calendar time), that sent
// exactly stream; nullopt when none did.
std::optional<Transmission> modelOf(const std::string& stream, std::optional<long long> count,
                                    std::int64_t first, std::int64_t last);
