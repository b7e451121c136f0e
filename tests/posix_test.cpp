// The descriptor layer on its own: what the programs' black-box runs cannot force, such as a
// short write, or read-ahead given back by a seek.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "posix/io.h"
#include "tests/kit/process.h"

TEST(WriteAll, ContinuesAShortWriteWithTheSameBytes)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    // Fill the pipe but for a little room: a large write then goes in by parts.
    const std::string filler(fcntl(fds[1], F_GETPIPE_SZ) - 100, 'f');
    ASSERT_EQ(write(fds[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    std::string chunk;
    for (int i = 0; i < 200000; ++i)
        chunk += static_cast<char>('a' + i % 23);
    Wrote whole = {Written::failed, 0};
    std::thread writer([&] {
        whole = writeAll(fds[1], chunk.data(), chunk.size());
        close(fds[1]);
    });
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        got.append(buf, n);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    writer.join();
    close(fds[0]);
    EXPECT_EQ(whole.outcome, Written::all);
    EXPECT_EQ(whole.error, 0);
    EXPECT_TRUE(got == filler + chunk) << got.size() << " bytes of " << filler.size() + chunk.size();
}

TEST(WriteAll, TellsAReaderGoneFromAFailureAndWhy)
{
    // A pipe whose reader has gone, and a full disk: the first is no failure to a generator. Each
    // carries the errno of the write that failed, which a later call cannot have changed.
    ignoreBrokenPipe();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const Wrote gone = writeAll(fds[1], "abc", 3);
    close(fds[1]);
    EXPECT_EQ(gone.outcome, Written::readerGone);
    EXPECT_EQ(gone.error, EPIPE);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const Wrote failed = writeAll(full, "abc", 3);
    close(full);
    EXPECT_EQ(failed.outcome, Written::failed);
    EXPECT_EQ(failed.error, ENOSPC);
}

TEST(ReadSome, CarriesTheErrnoOfAFailedRead)
{
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    unsigned char byte;
    const Got got = readSome(directory, &byte, 1);
    close(directory);
    EXPECT_EQ(got.count, -1);
    EXPECT_EQ(got.error, EISDIR);
}

TEST(StepBack, GivesReadAheadBackBySeekingTheDescriptor)
{
    TempDir dir;
    const std::string path = dir.path + "/input";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fputs("0123456789", file);
    std::fclose(file);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // One read takes all ten bytes into the caller's memory; the caller gives six back.
    unsigned char taken[64];
    ASSERT_EQ(readSome(fd, taken, sizeof taken).count, 10);
    stepBack(fd, 6);
    char rest[16] = {};
    EXPECT_EQ(read(fd, rest, sizeof rest), 6);
    EXPECT_STREQ(rest, "456789");
    close(fd);
}

TEST(ReadyToRead, TellsAReadThatWouldWaitFromOneThatAnswersAtOnce)
{
    // The decoder decodes on while its input is ready, and shows what it printed before it waits.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(readyToRead(fds[0])) << "an empty pipe";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(readyToRead(fds[0])) << "a pipe with a byte in it";
    char byte;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    EXPECT_FALSE(readyToRead(fds[0])) << "a pipe emptied again";
    close(fds[1]);
    EXPECT_TRUE(readyToRead(fds[0])) << "a pipe at its end";
    close(fds[0]);
    const int file = open("/dev/null", O_RDONLY);
    ASSERT_GE(file, 0);
    EXPECT_TRUE(readyToRead(file)) << "a device at its end";
    close(file);
}
