// The POSIX side of both programs: signals and descriptors, and nothing of the stream format.
#include "posix/io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void ignoreBrokenPipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void keepStandardDescriptors()
{
    // open() takes the lowest free descriptor, which is fd itself once those below it are open.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDWR);
}

FdReader::int_type FdReader::underflow()
{
    ssize_t n;
    do
        n = read(fd, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return traits_type::eof();
    setg(buf, buf, buf + n);
    return traits_type::to_int_type(buf[0]);
}

FdWriter::int_type FdWriter::overflow(int_type c)
{
    if (sync() == -1)
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int FdWriter::sync()
{
    for (const char* p = pbase(); p < pptr() && !failed;) {
        const ssize_t n = write(fd, p, pptr() - p);
        if (n > 0)
            p += n;
        else if (n == 0 || errno != EINTR)
            failed = true;
    }
    setp(buf, buf + sizeof buf);
    return failed ? -1 : 0;
}
