// The POSIX side of both programs: signals and descriptors, and nothing of the stream format.
#include "posix/io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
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

bool notNow(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool sameNode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool oneChannel(const struct stat& a, const struct stat& b)
{
    if (S_ISBLK(a.st_mode))  // one device, by whatever name it was opened
        return S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
    return (S_ISREG(a.st_mode) || S_ISFIFO(a.st_mode)) && sameNode(a, b);
}

// What a failed fstat tells of a pair: a closed descriptor leads nowhere; any other failure, as
// of memory or of a disk, leaves it unknown.
Channel unstated()
{
    return errno == EBADF ? Channel::apart : Channel::unknown;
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

int openForWriting(const char* path)
{
    // Not O_TRUNC: the file is emptied only once it is known to be the run's own log.
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || fd > 2)
        return fd;
    // A standard descriptor was closed, and open took its number: move off it.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool emptyFile(int fd)
{
    struct stat file;
    return fstat(fd, &file) == 0 && (!S_ISREG(file.st_mode) || ftruncate(fd, 0) == 0);
}

bool closeDescriptor(int fd)
{
    return close(fd) == 0;
}

Channel sameChannel(int fd, int other)
{
    struct stat a, b;
    if (fstat(fd, &a) != 0 || fstat(other, &b) != 0)
        return unstated();
    return oneChannel(a, b) ? Channel::one : Channel::apart;
}

Channel sameDestination(int fd, int other)
{
    struct stat a, b;
    if (fstat(fd, &a) != 0 || fstat(other, &b) != 0)
        return unstated();
    // One terminal is one device number, opened by its own name or through /dev/stdout.
    const bool oneTerminal = S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev && isatty(fd);
    return oneChannel(a, b) || oneTerminal ? Channel::one : Channel::apart;
}

Written writeAll(int fd, const char* bytes, std::size_t n)
{
    while (n > 0) {
        const ssize_t written = write(fd, bytes, n);
        if (written > 0) {
            bytes += written;
            n -= written;
        } else if (written < 0 && notNow(errno)) {
            if (!awaitReady(fd, POLLOUT))
                return Written::failed;
        } else if (written == 0 || errno != EINTR) {
            return written < 0 && errno == EPIPE ? Written::readerGone : Written::failed;
        }
    }
    return Written::all;
}

std::ptrdiff_t readSome(int fd, unsigned char* bytes, std::size_t n)
{
    for (;;) {
        const ssize_t got = read(fd, bytes, n);
        if (got >= 0)
            return got;
        if (notNow(errno) ? !awaitReady(fd, POLLIN) : errno != EINTR)
            return -1;
    }
}

bool readyToRead(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
}

void enlargePipe(int fd, int n)
{
#ifdef F_SETPIPE_SZ  // Linux's: elsewhere a pipe keeps its size
    // The size that the system gives a new pipe: 16 pages.
    const long made = 16 * sysconf(_SC_PAGESIZE);
    struct stat file;
    if (fstat(fd, &file) == 0 && S_ISFIFO(file.st_mode) && fcntl(fd, F_GETPIPE_SZ) == made && made < n)
        fcntl(fd, F_SETPIPE_SZ, n);
#else
    (void)fd, (void)n;
#endif
}

void stepBack(int fd, std::size_t n)
{
    lseek(fd, -static_cast<off_t>(n), SEEK_CUR);
}
