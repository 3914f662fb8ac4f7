// A stand-in for a door, for the harness's own tests: it talks to a caller line and tells
// its console (standard output) what happened, as the door does.
//
//   e2e_stand_in LINE [probe]
//
// LINE is a descriptor number or a device path; a terminal line is put in raw mode. With
// "probe" it first sends the cursor position query (ESC [ 6 n) on the line. It then prints
// "ready YYYY-MM-DD HH:MM:SS" (its local time) and, for each chunk the caller sends, shows
// "caller: <bytes>" on the console (control bytes as ^X) and answers "echo: <bytes>". It
// ends with code 3 when the line closes, and with code 4 on SIGHUP (the console hung up),
// after saying so on the line.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;  // a line that is gone takes nothing more
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

std::string Visible(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            out += '^';
            out += static_cast<char>(byte + 0x40);
        } else {
            out += c;
        }
    }
    return out;
}

int OpenLine(const std::string& line) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
        return std::stoi(line);
    }
    return ::open(line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

std::string LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LINE [probe]\n", argv[0]);
        return 2;
    }
    const int line = OpenLine(argv[1]);
    if (line < 0) {
        std::perror(argv[1]);
        return 2;
    }
    if (::isatty(line) != 0) {
        termios mode{};
        ::tcgetattr(line, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(line, TCSANOW, &mode);
    }
    sigset_t hangUp;
    ::sigemptyset(&hangUp);
    ::sigaddset(&hangUp, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &hangUp, nullptr);
    const int signals = ::signalfd(-1, &hangUp, SFD_CLOEXEC);

    if (argc > 2 && std::string_view(argv[2]) == "probe") WriteAll(line, "\x1b[6n");
    WriteAll(STDOUT_FILENO, "ready " + LocalTime() + "\n");
    for (;;) {
        pollfd fds[2] = {{line, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) {
            WriteAll(line, "console hung up\r\n");
            return 4;
        }
        char buffer[512];
        const ssize_t count = ::read(line, buffer, sizeof buffer);
        if (count > 0) {
            const std::string_view bytes(buffer, static_cast<std::size_t>(count));
            WriteAll(STDOUT_FILENO, "caller: " + Visible(bytes) + "\n");
            WriteAll(line, "echo: " + std::string(bytes) + "\r\n");
            continue;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        WriteAll(STDOUT_FILENO, count == 0
                                    ? std::string("line closed (end of file)\n")
                                    : "line closed (" + std::string(std::strerror(errno)) + ")\n");
        return 3;
    }
}
