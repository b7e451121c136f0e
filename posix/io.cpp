// The POSIX side of both programs: signals and descriptors, and nothing of the stream format.
#include "posix/io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A descriptor that a parent left non-blocking answers EAGAIN when the other side is slower:
// that means "not now", so wait until it is ready. Its flags are left alone, since other
// processes may share them. 0 once it is ready, or the errno of a failed poll: retrying at once
// would spin.
int awaitReady(int fd, short events)
{
    pollfd ready{fd, events, 0};
    while (poll(&ready, 1, -1) < 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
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

// The terminal that fd writes to. Opened through /dev/tty or /dev/console, its own device number
// is that name's (5, 0 or 5, 1), and Linux tells the terminal behind it (TIOCGDEV), in the
// kernel's 32-bit form of a device number, which is also glibc's for every number that fits in
// it. Elsewhere, or where the system does not tell, the device that fd was opened as.
dev_t terminalOf(int fd, const struct stat& node)
{
#ifdef TIOCGDEV
    unsigned int behind = 0;
    if (ioctl(fd, TIOCGDEV, &behind) == 0)
        return static_cast<dev_t>(behind);
#endif
    return node.st_rdev;
}

#ifdef F_SETPIPE_SZ
// The size that the system gives a pipe made now: sixteen of its own pages, which are not always
// those that a program is told of (an emulator's guest may have larger ones), or less once the
// user's allowance of pipe memory runs short. -1 where no pipe can be made.
int newPipeSize()
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const int size = fcntl(ends[0], F_GETPIPE_SZ);
    close(ends[0]);
    close(ends[1]);
    return size;
}
#endif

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

int closeDescriptor(int fd)
{
    return close(fd) == 0 ? 0 : errno;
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
    // One terminal is one device, opened by its own name, through /dev/stdout, or through /dev/tty
    // or /dev/console, which lead to it.
    const bool oneTerminal = S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && isatty(fd) && isatty(other) &&
                             terminalOf(fd, a) == terminalOf(other, b);
    return oneChannel(a, b) || oneTerminal ? Channel::one : Channel::apart;
}

Wrote writeAll(int fd, const char* bytes, std::size_t n)
{
    while (n > 0) {
        const ssize_t written = write(fd, bytes, n);
        if (written > 0) {
            bytes += written;
            n -= written;
        } else if (written == 0) {  // no progress, and no errno that says why
            return {Written::failed, 0};
        } else if (notNow(errno)) {
            if (const int error = awaitReady(fd, POLLOUT))
                return {Written::failed, error};
        } else if (errno != EINTR) {
            return {errno == EPIPE ? Written::readerGone : Written::failed, errno};
        }
    }
    return {Written::all, 0};
}

Got readSome(int fd, unsigned char* bytes, std::size_t n)
{
    for (;;) {
        const ssize_t got = read(fd, bytes, n);
        if (got >= 0)
            return {got, 0};
        if (notNow(errno)) {
            if (const int error = awaitReady(fd, POLLIN))
                return {-1, error};
        } else if (errno != EINTR) {
            return {-1, errno};
        }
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
    struct stat file;
    if (fstat(fd, &file) != 0 || !S_ISFIFO(file.st_mode))
        return;
    const int size = fcntl(fd, F_GETPIPE_SZ);
    if (size > 0 && size < n && size == newPipeSize())
        fcntl(fd, F_SETPIPE_SZ, n);
#else
    (void)fd, (void)n;
#endif
}

void stepBack(int fd, std::size_t n)
{
    lseek(fd, -static_cast<off_t>(n), SEEK_CUR);
}
