// The reference for a keystroke's cost: the least a process can do with a key, a poll() loop
// that echoes what it reads on a terminal (Backspace as backspace, blank, backspace, as the
// door echoes it). The door benchmarks run it beside the real door and print the ratio.
//
//   poll_echo DEVICE     echoes on the tty DEVICE (put in raw mode) until it hangs up

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: poll_echo DEVICE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    char bytes[256];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0) return 1;
        if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n <= 0) return 0;
        std::string echo;
        for (ssize_t i = 0; i < n; ++i)
            echo += bytes[i] == '\b' ? std::string("\b \b") : std::string(1, bytes[i]);
        if (::write(fd, echo.data(), echo.size()) < 0) return 0;
    }
}
