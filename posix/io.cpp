// The POSIX side of both programs: signals and descriptors, and nothing of the stream format.
#include "posix/io.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A descriptor that a parent left non-blocking answers EAGAIN when the other side is slower:
// that means "not now", so wait until it is ready. Its flags are left alone, since other
// processes may share them.
void awaitReady(int fd, short events)
{
    pollfd ready{fd, events, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

bool notNow(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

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

int descriptorOf(std::FILE* file)
{
    return fileno(file);
}

bool writeAll(int fd, const char* bytes, std::size_t n)
{
    while (n > 0) {
        const ssize_t written = write(fd, bytes, n);
        if (written > 0) {
            bytes += written;
            n -= written;
        } else if (written < 0 && notNow(errno)) {
            awaitReady(fd, POLLOUT);
        } else if (written == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

FdReader::int_type FdReader::underflow()
{
    ssize_t n;
    for (;;) {
        n = read(fd, buf, sizeof buf);
        if (n >= 0 || (errno != EINTR && !notNow(errno)))
            break;
        if (errno != EINTR)
            awaitReady(fd, POLLIN);
    }
    if (n <= 0)
        return traits_type::eof();
    setg(buf, buf, buf + n);
    return traits_type::to_int_type(buf[0]);
}

int FdReader::sync()
{
    // A file is left just past what was taken, as head(1) leaves it; a pipe cannot seek back.
    const off_t unread = egptr() - gptr();
    if (unread > 0 && lseek(fd, -unread, SEEK_CUR) != -1)
        setg(buf, buf, buf);
    return 0;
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

std::streamsize FdWriter::xsputn(const char* s, std::streamsize n)
{
    if (n < epptr() - pptr()) {
        std::memcpy(pptr(), s, n);
        pbump(static_cast<int>(n));
        return n;
    }
    // A piece as large as the room left goes straight out, after what is buffered: no copy.
    if (sync() == -1 || !writeAll(fd, s, n))
        return 0;
    return n;
}

int FdWriter::sync()
{
    const bool whole = writeAll(fd, pbase(), pptr() - pbase());
    setp(buf, buf + sizeof buf);
    return whole ? 0 : -1;
}
