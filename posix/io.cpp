// The POSIX side of both programs: signals and descriptors, and nothing of the stream format.
#include "posix/io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor that a parent left non-blocking answers EAGAIN when the other side is slower:
// that means "not now", so wait until it is ready. Its flags are left alone, since other
// processes may share them. False when poll itself fails: retrying at once would spin.
bool awaitReady(int fd, short events)
{
    pollfd ready{fd, events, 0};
    int answered;
    while ((answered = poll(&ready, 1, -1)) < 0 && errno == EINTR) {
    }
    return answered >= 0;
}

// Whether two files are one regular file.
bool sameRegular(const struct stat& a, const struct stat& b)
{
    return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

void ignoreFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void keepStandardDescriptors()
{
    // open() takes the lowest free descriptor, which is fd itself once those below it are open.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDWR);
}

int openForWriting(const char* path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || fd > 2)
        return fd;
    // Where /dev/null could not fill the gaps, a standard descriptor was free: move off it.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

void closeDescriptor(int fd)
{
    close(fd);
}

bool isFileAt(int fd, const char* path)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path, &b) == 0 && sameRegular(a, b);
}

bool sameFile(int fd, int other)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && sameRegular(a, b);
}

bool writeAll(int fd, const char* bytes, std::size_t n)
{
    while (n > 0) {
        const ssize_t written = write(fd, bytes, n);
        if (written > 0) {
            bytes += written;
            n -= written;
        } else if (written < 0 && notNow(errno)) {
            if (!awaitReady(fd, POLLOUT))
                return false;
        } else if (written == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

namespace {

// One read(2), waiting out EINTR and EAGAIN: 0 at the end of the input, -1 when it failed.
ssize_t readSome(int fd, char* bytes, std::size_t n)
{
    for (;;) {
        const ssize_t got = read(fd, bytes, n);
        if (got >= 0)
            return got;
        if (notNow(errno) ? !awaitReady(fd, POLLIN) : errno != EINTR)
            return -1;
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
