// The reference for the door's key echo: a bare poll() loop that sends back every byte it
// reads from the terminal it is given, and nothing else. What the door adds to a caller's
// key echo is measured against this, in the same run and on the same kind of pty.
//
// Usage: poll_echo DEVICE

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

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
    char bytes[256];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0) continue;
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n <= 0) return 0;
        if (::write(fd, bytes, static_cast<std::size_t>(n)) != n) return 1;
    }
}
