#include "platform/posix/serial_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/descriptor.h"
#include "platform/posix/handed_over_line.h"
#include "platform/posix/line_settings.h"

namespace platform::posix {
namespace {

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// What standard input is when it is a line a BBS host hands a caller over on: "a socket" or
// "a pty"; empty for anything else (a serial line, the machine's own console, a file).
std::string HostLineOnStdin() {
    struct stat input {};
    if (::fstat(0, &input) < 0) return {};
    if (S_ISSOCK(input.st_mode)) return "a socket";
    // Unix98 pty slaves (/dev/pts/N) have majors 136 to 143.
    const unsigned int kind = major(input.st_rdev);
    if (S_ISCHR(input.st_mode) && kind >= 136 && kind <= 143) return "a pty";
    return {};
}

bool SerialDescriptorOpen(const PortRequest& request) {
    return request.serialDescriptor >= 0 && ::fcntl(request.serialDescriptor, F_GETFD) >= 0;
}

OpenedLine OpenDevice(const PortRequest& request) {
    Descriptor device(::open(request.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!device) Fail(errno, "cannot open serial port " + request.device);
    const int fd = device.Get();
    termios original{};
    if (!::isatty(fd) || ::tcgetattr(fd, &original) < 0) {
        Fail(errno, "serial port " + request.device + " is not a terminal");
    }
    const termios session = KeepLineUp(RawLineSettings(original, request.flowControl));
    // The BBS gets its settings back, all but HUPCL: this close must not drop the line either.
    termios restore = original;
    restore.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    OpenedLine line;
    if (!line.TakeTerminal(fd, session, restore)) {
        Fail(errno, "cannot set up serial port " + request.device);
    }
    line.readFd = line.writeFd = fd;
    line.Own(std::move(device));
    line.kind = LineKind::kTerminal;
    line.modemLines = HasModemLines(fd);
    if (line.modemLines) line.bitsPerSecond = BitsPerSecond(::cfgetospeed(&session));
    return line;
}

}  // namespace

std::string UncalledDevice(const PortRequest& request) {
    if (request.fossil || !request.connectTo.empty() || !request.defaultDevice) return {};
    if (SerialDescriptorOpen(request)) return {};
    return HostLineOnStdin();
}

OpenedLine OpenSerialLine(const PortRequest& request) {
    if (SerialDescriptorOpen(request)) {
        std::optional<OpenedLine> line = OpenHandedOverLine(request, request.serialDescriptor);
        if (!line) {
            Fail(EIO, "the serial line on descriptor " + std::to_string(request.serialDescriptor) +
                          " is not connected");
        }
        return std::move(*line);
    }
    // A default COM device while the host's caller sits on standard input is a door line
    // without /FD: the device is a port nobody called on, and waiting on it would hold the node
    // until someone kills the door.
    if (const std::string input = UncalledDevice(request); !input.empty()) {
        const std::string com = "COM" + std::to_string(request.port);
        Fail(ENXIO, "the drop file puts the caller on " + com + ", which no " + com +
                        " setting names, while standard input is " + input +
                        ": the door does not open " + request.device +
                        ". A caller the BBS hands over on a socket or a pty needs /FD on the "
                        "door's command line; a caller on a serial line needs " +
                        com + "=DEVICE");
    }
    return OpenDevice(request);
}

std::error_code ProbeTerminalDevice(const std::string& device) {
    const Descriptor fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return {errno, std::generic_category()};
    if (!::isatty(fd.Get())) return {ENOTTY, std::generic_category()};
    return {};
}

}  // namespace platform::posix
