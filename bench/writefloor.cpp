// Makes the given write(2) calls and nothing else: the floor that server's time is measured
// against. Reads "fd bytes" lines, one per call, as floor.sh takes them from strace; opens
// log_file.txt as server does, so that the calls go to the same descriptors.
#include <cstdio>
#include <unistd.h>
#include <vector>

int main(int argc, char* argv[])
{
    struct Call {
        int fd;
        long bytes;
    };
    std::vector<Call> calls;
    std::FILE* list = argc > 1 ? std::fopen(argv[1], "r") : nullptr;
    if (!list)
        return 2;
    for (Call call; std::fscanf(list, "%d %ld", &call.fd, &call.bytes) == 2;)
        calls.push_back(call);
    std::fclose(list);

    std::FILE* log = std::fopen("log_file.txt", "w");
    if (!log)
        return 1;
    static const char zeros[1 << 12] = {};
    for (const Call& call : calls)
        if (write(call.fd, zeros, call.bytes) != call.bytes)
            return 1;
    std::fclose(log);
    return 0;
}
