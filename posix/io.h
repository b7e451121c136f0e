// The few POSIX calls that a Unix filter needs, kept in this one place.
#pragma once

#include <cstddef>

// A write to a pipe whose reader has gone then fails instead of ending the process.
void ignoreBrokenPipe();

// A write past the file-size limit (ulimit -f) then fails instead of ending the process.
void ignoreFileSizeLimit();

// Opens path for writing, created where it is missing but not yet emptied, on a descriptor above
// 2, so that the file never takes the place of a standard stream; -1 when it cannot be opened.
// Until emptyFile, a run that ends early leaves an older file as it was.
int openForWriting(const char* path);

// Empties fd where it is a regular file, as fopen's "w" does; any other file has nothing to
// empty. False when the file could not be emptied.
bool emptyFile(int fd);

// 0, or the errno of a failed close, and with it of writes that the system had not yet made.
int closeDescriptor(int fd);

// What fstat tells of two descriptors: two places, one, or nothing, as when fstat fails on one of
// them for another reason than that it is closed. A closed descriptor leads nowhere: apart.
enum class Channel { apart, one, unknown };

// Whether descriptors fd and other are one regular file, block device, pipe or FIFO: a reader of
// one would read back what a writer of the other writes. A socket has two directions, and a
// terminal or /dev/null gives back nothing that was written to it, so they are not.
Channel sameChannel(int fd, int other);

// Whether what is written to fd and to other lands in one place, where the two would be mixed: one
// channel as sameChannel has it, or one terminal, by its own name or through /dev/tty or
// /dev/console. /dev/null keeps nothing to mix.
Channel sameDestination(int fd, int other);

// What became of a write: all of its bytes taken; its reader gone (EPIPE), which a generator need
// not take as a failure; or failed otherwise, and the rest of the bytes dropped.
enum class Written { all, readerGone, failed };
struct Wrote {
    Written outcome;
    int error;  // the errno of the call that failed; 0 when all went
};

// Hands all n bytes to fd, as few write(2) calls as it takes: one when fd takes them at once.
// A short write, EINTR and EAGAIN continue the same bytes.
Wrote writeAll(int fd, const char* bytes, std::size_t n);

// What a read gave: count bytes, 0 at the end of the input, or -1 when the read failed, with the
// errno of the call that failed (0 otherwise).
struct Got {
    std::ptrdiff_t count;
    int error;
};

// One read(2) of up to n bytes, waiting out EINTR and EAGAIN: so a pipe gives what it has, and
// nobody waits for more bytes than are there.
Got readSome(int fd, unsigned char* bytes, std::size_t n);

// Whether a read of fd would answer at once, with bytes, the end or a failure, rather than wait
// for a writer. False when poll itself fails: the read is then taken as one that may wait.
bool readyToRead(int fd);

// Where fd is a pipe of the system's default size, the size of a pipe made now to ask, asks for
// room for n bytes in it, so that a large write goes in with fewer turns of the reader; where the
// system refuses, the pipe stays as it is. A pipe of another size was sized so on purpose, by a
// parent or by the system when the user's allowance runs short, and is left alone. Nothing that
// a reader sees changes, but the room is charged to the user's allowance of pipe memory while it
// lasts.
void enlargePipe(int fd, int n);

// Moves fd's offset n bytes back, giving read-ahead back to whoever reads fd next; a pipe cannot
// seek and stays as it is.
void stepBack(int fd, std::size_t n);
