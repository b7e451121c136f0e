// nonblock FD... -- PROGRAM [ARG...]: runs the program with the descriptors set non-blocking, as
// a parent process that leaves a pipe or terminal non-blocking hands them on.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const int fd = std::atoi(argv[i]);
        if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == -1)
            return 126;
    }
    if (i + 1 >= argc)
        return 2;
    execvp(argv[i + 1], argv + i + 1);
    return 127;
}
