// A randomised test's engine: its seed from the environment, or a fixed one, so that CI's runs are
// repeatable and a failure can be replayed; every failure in its scope names the seed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>

// The seed that the environment variable gives, or the fallback where it is unset.
inline std::uint64_t seedFrom(const char* variable, std::uint64_t fallback)
{
    const char* text = std::getenv(variable);
    return text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Declares engine, a std::mt19937_64, seeded by seedFrom(variable, fallback); a failure in the
// rest of the scope shows "variable=seed".
#define SEEDED_ENGINE(engine, variable, fallback)                                                            \
    const std::uint64_t engine##Seed = seedFrom(variable, fallback);                                         \
    SCOPED_TRACE(std::string(variable) + "=" + std::to_string(engine##Seed) + " (set it to replay)");        \
    std::mt19937_64 engine(engine##Seed)
