// The POSIX side of both programs: signals and descriptors, and nothing of the stream format.
#include "posix/io.h"

#include <cerrno>
#include <csignal>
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

namespace {

// One read(2), waiting out EINTR and EAGAIN; 0 at the end of input and on a read error alike.
ssize_t readSome(int fd, char* bytes, std::size_t n)
{
    for (;;) {
        const ssize_t got = read(fd, bytes, n);
        if (got >= 0)
            return got;
        if (notNow(errno))
            awaitReady(fd, POLLIN);
        else if (errno != EINTR)
            return 0;
    }
}

}  // namespace

std::streamsize FdReader::xsgetn(char* s, std::streamsize n)
{
    return n > 0 ? readSome(fd, s, n) : 0;
}

FdReader::pos_type FdReader::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which)
{
    // Only the step back that gives read-ahead back; a pipe cannot seek, and stays as it is.
    if (dir != std::ios_base::cur || which != std::ios_base::in)
        return pos_type(off_type(-1));
    return pos_type(lseek(fd, off, SEEK_CUR));
}

FdWriter::int_type FdWriter::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return writeAll(fd, &byte, 1) ? c : traits_type::eof();
}

std::streamsize FdWriter::xsputn(const char* s, std::streamsize n)
{
    return writeAll(fd, s, n) ? n : 0;
}
