// The formatter alone: nanoseconds per double and per int, on values like the generator's and on
// the whole range. Google Benchmark's time per iteration is the time per value.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "format/format.h"
#include "server/drawn.h"

namespace {

constexpr std::size_t valueCount = 4096;  // a power of two, cycled through

// A whole part 0 to 9999 and a fraction b / 32767.0, with the generator's bits on every host.
std::vector<double> generatorDoubles()
{
    std::mt19937 engine(1);
    std::vector<double> values(valueCount);
    for (double& value : values) {
        const auto whole = static_cast<int>(engine() % 10000);
        value = drawnDouble(whole, static_cast<int>(engine() % 32768));
    }
    return values;
}

std::vector<std::int32_t> ints(std::uint32_t bound)
{
    std::mt19937 engine(2);
    std::vector<std::int32_t> values(valueCount);
    for (std::int32_t& value : values) {
        const std::uint32_t bits = bound ? engine() % bound : engine();
        std::memcpy(&value, &bits, sizeof value);
    }
    return values;
}

template <typename Value, char* (*format)(char*, Value)>
void formatEach(benchmark::State& state, const std::vector<Value>& values)
{
    char out[maxDoubleText];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format(out, values[i++ % valueCount]));
        benchmark::ClobberMemory();
    }
}

void generatorDouble(benchmark::State& state)
{
    formatEach<double, formatDouble>(state, generatorDoubles());
}

void generatorInt(benchmark::State& state)
{
    formatEach<std::int32_t, formatInt>(state, ints(32768));
}

void anyInt(benchmark::State& state)
{
    formatEach<std::int32_t, formatInt>(state, ints(0));
}

}  // namespace

BENCHMARK(generatorDouble);
BENCHMARK(generatorInt);
BENCHMARK(anyInt);
BENCHMARK_MAIN();
