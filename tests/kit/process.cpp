// Process and file helpers for the black-box tests.
#include "tests/kit/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Starts programs over pipes, gathers what they print and reduces their wait status to one number.
// run carries a bash command from start to end in a single poll loop, and the strace retry and
// probe are built on it. spawn hands the pipe ends to the caller instead, who talks to the child
// and then calls finish to reap it. Both set SIGPIPE to ignored for the whole test process and put
// the default back in the child before exec. The string helpers make pieces of command line for
// run's shell.
int statusOf(int raw)
{
    // A child ended by SIGKILL gives 128 + 9 = 137, as bash would report it.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// A pipe whose ends lie above 2: where the tests run with a standard descriptor closed, as CI
// may start them, pipe() would take its number, and a child's dup2 onto it and the close of the
// pipe's ends would then leave the child without that descriptor.
void pipeOrThrow(int fds[2])
{
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    for (int i = 0; i < 2; ++i) {
        if (fds[i] > 2)
            continue;
        const int lifted = fcntl(fds[i], F_DUPFD, 3);
        close(fds[i]);
        if (lifted < 0)
            throw std::runtime_error("no descriptor above 2 for a pipe");
        fds[i] = lifted;
    }
}

// As run; where terminal is a descriptor of a terminal, the command runs in a session of its own
// whose controlling terminal it is, as a login shell's is: /dev/tty then leads to it.
Result runIn(const std::string& command, const std::string& input, int terminal)
{
    // The test writes to the child's input; a child that stops reading must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    pipeOrThrow(in);
    pipeOrThrow(out);
    pipeOrThrow(err);
    const pid_t pid = fork();
    if (pid == 0) {
        if (terminal >= 0 && (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0))
            _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        std::signal(SIGPIPE, SIG_DFL);  // an ignored signal would pass to the program through exec
        execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);

    // Never blocked on input while the child waits for us to take its output.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    Result result{"", "", -1};
    std::size_t sent = 0;
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    while (out[0] >= 0 || err[0] >= 0) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        char buf[1 << 16];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out[0] : err[0];
            std::string& text = i == 0 ? result.out : result.err;
            if (fd >= 0 && fds[i].revents) {
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n > 0) {
                    text.append(buf, n);
                } else {
                    close(fd);
                    fd = -1;
                }
            }
        }
        if (in[1] >= 0 && fds[2].revents) {
            const ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
            if (n > 0)
                sent += n;
            if ((n < 0 && errno != EAGAIN) || sent == input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0)
        close(in[1]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    result.status = statusOf(raw);
    return result;
}

}  // namespace

Result run(const std::string& command, const std::string& input)
{
    return runIn(command, input, -1);
}

Result runOnTerminal(const std::string& command, const Terminal& terminal)
{
    return runIn(command, "", terminal.slave);
}

Result runTraced(const std::string& command, const std::string& input)
{
    // A retry runs the whole command over with the same input, so its side effects happen again.
    Result result = run(command, input);
    // With its notes silenced, whatever strace says of itself is a failure of its own.
    for (int tries = 1; tries < 3 && result.err.find("strace: ") != std::string::npos; ++tries)
        result = run(command, input);
    return result;
}

Child spawn(const std::string& program, int stdoutFd, int stdinFd)
{
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    pipeOrThrow(in);
    pipeOrThrow(out);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(stdinFd >= 0 ? stdinFd : in[0], 0);
        dup2(stdoutFd >= 0 ? stdoutFd : out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        // Descriptors up to 2 are spared, as they are now the child's standard ones.
        for (int fd : {stdoutFd, stdinFd})
            if (fd > 2)
                close(fd);
        std::signal(SIGPIPE, SIG_DFL);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Only pipe ends are closed here; stdoutFd and stdinFd stay open in the caller.
    if (stdoutFd >= 0) {
        close(out[0]);
        out[0] = -1;
    }
    if (stdinFd >= 0) {
        close(in[1]);
        in[1] = -1;
    }
    return {pid, in[1], out[0]};
}

// Checks every 5 ms whether the child has ended. The pipes are left as they are, so a child that
// reads to end of file needs child.in closed first, and one that fills its output pipe needs it
// drained.
int finish(const Child& child, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int raw = 0;
    while (waitpid(child.pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &raw, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return statusOf(raw);
}

Terminal openTerminal()
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling one.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    const char* name =
        master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ? nullptr : ptsname(master);
    const int slave = name ? open(name, O_RDWR | O_NOCTTY) : -1;
    if (slave < 0) {
        // errno is read before close, which could change it.
        const std::string why = std::string("no pseudo-terminal here: ") + std::strerror(errno);
        if (master >= 0)
            close(master);
        return {-1, -1, "", why};
    }
    termios mode{};
    tcgetattr(slave, &mode);
    // Without raw mode the terminal would rewrite bytes on their way, such as a newline into
    // carriage return and newline.
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    return {master, slave, name, ""};
}

TempDir::TempDir()
{
    // mkdtemp writes the real name over the X's in place, so path is taken from pattern
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "msgstream-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code does not report a failed removal by throwing, which in a
    // destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string quote(const std::string& text)
{
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped one and
    // reopens: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string preloading(const std::string& library)
{
#ifdef EMULATED
    return "MSGSTREAM_PRELOAD=" + quote(library) + " ";
#else
    return "LD_PRELOAD=" + quote(library) + " ";
#endif
}

std::string strace(const std::string& options)
{
    return "env ASAN_OPTIONS=detect_leaks=0 strace -qq " + options + " ";
}

const std::string& cannotTrace()
{
    // The probe runs once, at the first call; later calls return the stored answer.
    static const std::string reason = [] {
        const Result probe = run("strace -qq -o /dev/null true");
        if (probe.status == 0)
            return std::string();
        return "strace cannot trace here (status " + std::to_string(probe.status) + "): " + probe.err;
    }();
    return reason;
}
