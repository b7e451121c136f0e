// A preload library: the calendar time is FIXED_TIME's second, as glibc's calls give it. Its
// 32-bit time() fails past 2038-01-19, as glibc's does, where the 64-bit call gives the second.
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

std::int64_t fixedTime()
{
    const char* text = std::getenv("FIXED_TIME");
    return text ? std::strtoll(text, nullptr, 10) : 0;
}

}  // namespace

// The call that a 32-bit program built with 64-bit time makes.
extern "C" std::int64_t __time64(std::int64_t* t)
{
    const std::int64_t now = fixedTime();
    if (t)
        *t = now;
    return now;
}

// The plain call, whose time_t is a long.
extern "C" long time(long* t)
{
    const std::int64_t now = fixedTime();
    if (static_cast<long>(now) != now) {
        errno = EOVERFLOW;
        return -1;
    }
    if (t)
        *t = static_cast<long>(now);
    return static_cast<long>(now);
}
