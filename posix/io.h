// The few POSIX calls that a Unix filter needs, kept in this one place.
#pragma once

#include <cstddef>
#include <streambuf>

// A write to a pipe whose reader has gone then fails instead of ending the process.
void ignoreBrokenPipe();

// A write past the file-size limit (ulimit -f) then fails instead of ending the process.
void ignoreFileSizeLimit();

// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that a file opened later
// cannot take the place of a standard stream.
void keepStandardDescriptors();

// Opens path for writing, created or emptied as fopen's "w" does, on a descriptor above 2, so
// that the file never takes the place of a standard stream; -1 when it cannot be opened.
int openForWriting(const char* path);

void closeDescriptor(int fd);

// Whether descriptor fd is the regular file at path, or the same regular file as descriptor other.
bool isFileAt(int fd, const char* path);
bool sameFile(int fd, int other);

// Hands all n bytes to fd, as few write(2) calls as it takes: one when fd takes them at once.
// A short write, EINTR and EAGAIN continue the same bytes; false when a write fails for real,
// and the rest of the bytes is then dropped.
bool writeAll(int fd, const char* bytes, std::size_t n);

// A descriptor as a streambuf that buffers nothing: the caller reads into its own memory.
// sgetn() is one read(2), so a pipe gives what it has and no reader waits for more bytes than
// are there; it returns 0 at the end of the input and -1 when the read failed. A seek back from
// the current position gives bytes back, where the input can seek. sgetc() and sbumpc(), which
// would need a buffer, are not for this reader.
class FdReader : public std::streambuf {
public:
    explicit FdReader(int fd) : fd(fd) {}

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;

private:
    int fd;
};

// A descriptor as a streambuf that buffers nothing: each sputn() goes out whole at once, and
// returns 0 when the write failed.
class FdWriter : public std::streambuf {
public:
    explicit FdWriter(int fd) : fd(fd) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    int fd;
};
