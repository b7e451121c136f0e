// A preload library for the benchmarks: time() always gives the same second, so that every run
// of server draws the same numbers and makes the same writes.
#include <ctime>

extern "C" std::time_t time(std::time_t* t)
{
    const std::time_t fixed = 1766275200;
    if (t)
        *t = fixed;
    return fixed;
}
