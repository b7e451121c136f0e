// A preload library: the calendar time is FIXED_TIME's second, as glibc's calls give it. Its
// 32-bit time() fails past 2038-01-19, as glibc's does, where the 64-bit call gives the second.
//
// The plain call is defined with the type that the C library's header gives it, which the
// compiler checks: so this file sees the plain time_t, not the 64-bit one that a 32-bit build of
// the project asks for. (On x32, time_t is 64 bits where long is 32.)
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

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

// The plain call.
extern "C" std::time_t time(std::time_t* t) noexcept
{
    const std::int64_t now = fixedTime();
    if (static_cast<std::time_t>(now) != now) {
        errno = EOVERFLOW;
        return -1;
    }
    if (t)
        *t = static_cast<std::time_t>(now);
    return static_cast<std::time_t>(now);
}
