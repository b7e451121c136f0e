// The few POSIX calls that a Unix filter needs, kept in this one place.
#pragma once

#include <streambuf>

// A write to a pipe whose reader has gone then fails instead of ending the process.
void ignoreBrokenPipe();

// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that a file opened later
// cannot take the place of a standard stream.
void keepStandardDescriptors();

// Reads a descriptor through a buffer, one read(2) whenever the buffer runs dry: a pipe gives
// what it has, so no reader waits for more bytes than are there. A read error ends the input.
class FdReader : public std::streambuf {
public:
    explicit FdReader(int fd) : fd(fd) {}

protected:
    int_type underflow() override;

private:
    int fd;
    char buf[1 << 16] = {};
};

// Writes a descriptor through a buffer; sync() hands everything over, and fails once a write has.
class FdWriter : public std::streambuf {
public:
    explicit FdWriter(int fd) : fd(fd) { setp(buf, buf + sizeof buf); }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    int fd;
    bool failed = false;
    char buf[1 << 16] = {};
};
