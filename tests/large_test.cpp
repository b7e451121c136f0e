// Streams past 2^31 bytes: the byte count must not wrap at 32 bits, nor a file's offset.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/kit/process.h"

TEST(LargeStream, CountsPastTwoGibibytes)
{
    // Texts of 127 NUL bytes print as empty lines, so the output stays small.
    const long long texts = (1LL << 24) + 1;  // 128 bytes each: 2^31 + 128 in all
    const Child child = spawn(CLIENT);
    std::thread feed([&] {
        std::string chunk;
        for (int i = 0; i < 4096; ++i)
            chunk += '\xff' + std::string(127, '\0');
        long long left = texts;
        for (; left >= 4096; left -= 4096)
            if (write(child.in, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                return;
        const std::string rest = chunk.substr(0, left * 128) + '\x80';
        (void)!write(child.in, rest.data(), rest.size());
        close(child.in);
    });

    long long lines = 0;
    std::string tail;
    char buf[1 << 16];
    for (ssize_t n; (n = read(child.out, buf, sizeof buf)) > 0;) {
        for (ssize_t i = 0; i < n; ++i)
            lines += buf[i] == '\n';
        tail = (tail + std::string(buf, n)).substr(std::max<std::ptrdiff_t>(0, tail.size() + n - 64));
    }
    feed.join();
    close(child.out);
    EXPECT_EQ(finish(child, 60), 0);
    EXPECT_EQ(lines, texts + 2);
    const std::string report =
        "\n\nRead " + std::to_string(texts * 128 + 1) + " bytes from standard input.\n";
    EXPECT_EQ(tail.substr(tail.size() - report.size()), report);
}

TEST(LargeStream, LeavesAFilePastTwoGibibytesJustPastTheEndMarker)
{
    // Zero bytes are numbers messages of seven zero ints, 29 bytes each: a sparse file of them
    // past 2^31 bytes, then the end marker and what follows it, costs no disk.
    const long long size = ((1LL << 31) / 29 + 1) * 29;
    TempDir dir;
    const std::string cd = "cd " + quote(dir.path) + " && ";
    ASSERT_EQ(run(cd + "truncate -s " + std::to_string(size) +
                  " stream.bin && printf '\\200the rest' >> stream.bin")
                  .status,
              0);
    // At most 64 bytes of what follows: where the decoder failed, the rest is 2 GiB.
    const Result result = run(cd + "{ " + quote(CLIENT) + " | tail -n 1; head -c 64; } < stream.bin");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Read " + std::to_string(size + 1) + " bytes from standard input.\nthe rest");
}
