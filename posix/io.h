// The few POSIX calls that a Unix filter needs, kept in this one place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <streambuf>

// A write to a pipe whose reader has gone then fails instead of ending the process.
void ignoreBrokenPipe();

// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that a file opened later
// cannot take the place of a standard stream.
void keepStandardDescriptors();

// The descriptor under an open file.
int descriptorOf(std::FILE* file);

// Hands all n bytes to fd, as few write(2) calls as it takes: one when fd takes them at once.
// A short write, EINTR and EAGAIN continue the same bytes; false when a write fails for real,
// and the rest of the bytes is then dropped.
bool writeAll(int fd, const char* bytes, std::size_t n);

// Reads a descriptor, one read(2) at a time: a pipe gives what it has, so no reader waits for
// more bytes than are there. A read error ends the input. sgetn() takes what one read gives,
// straight into the caller's memory once the buffer is empty. A seek back from the current
// position gives bytes back, where the input can seek.
class FdReader : public std::streambuf {
public:
    explicit FdReader(int fd) : fd(fd) {}

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;

private:
    int fd;
    char buf[1 << 16] = {};
};

// Writes a descriptor through a buffer; sync() hands everything over, and fails when a write has.
class FdWriter : public std::streambuf {
public:
    explicit FdWriter(int fd) : fd(fd) { setp(buf, buf + sizeof buf); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    int fd;
    char buf[1 << 16] = {};
};
