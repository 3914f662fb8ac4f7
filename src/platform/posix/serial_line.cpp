#include "platform/posix/serial_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/descriptor.h"
#include "platform/posix/handed_over_line.h"
#include "platform/posix/line_settings.h"

namespace platform::posix {
namespace {

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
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

OpenedLine OpenSerialLine(const PortRequest& request) {
    if (request.serialDescriptor >= 0 && ::fcntl(request.serialDescriptor, F_GETFD) >= 0) {
        std::optional<OpenedLine> line = OpenHandedOverLine(request, request.serialDescriptor);
        if (!line) {
            Fail(EIO, "the serial line on descriptor " + std::to_string(request.serialDescriptor) +
                          " is not connected");
        }
        return std::move(*line);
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
