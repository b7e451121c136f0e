// Makes the given write(2) calls and nothing else: the floor that server's time is measured
// against. Reads the calls as pairs of 32-bit numbers, descriptor then bytes, as floor.sh packs
// them from strace in one piece, so that reading them costs next to nothing; opens log_file.txt
// as server does, so that the calls go to the same descriptors.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

int main(int argc, char* argv[])
{
    std::FILE* list = argc > 1 ? std::fopen(argv[1], "rb") : nullptr;
    if (!list)
        return 2;
    std::vector<std::int32_t> calls;
    std::int32_t chunk[1 << 14];
    for (std::size_t n; (n = std::fread(chunk, sizeof chunk[0], sizeof chunk / sizeof chunk[0], list)) > 0;)
        calls.insert(calls.end(), chunk, chunk + n);
    std::fclose(list);

    std::FILE* log = std::fopen("log_file.txt", "w");
    if (!log)
        return 1;
    static const char zeros[1 << 12] = {};
    for (std::size_t i = 0; i + 1 < calls.size(); i += 2)
        if (write(calls[i], zeros, calls[i + 1]) != calls[i + 1])
            return 1;
    std::fclose(log);
    return 0;
}
