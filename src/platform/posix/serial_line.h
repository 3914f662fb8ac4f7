#pragma once
// The serial line: a tty device the door opens itself (the COMn setting), or the descriptor of
// a serial line the BBS left open (DOOR32.SYS's serial type), taken when it is open.
//
// The device is opened read-write, non-blocking and never as the controlling terminal. It runs
// raw for the session with the speed and character format the BBS left, XON/XOFF and RTS/CTS
// as asked, CLOCAL set and HUPCL cleared (the door watches DCD itself, and closing never drops
// the line). Letting it go gives the device its settings back, still without HUPCL, and closes
// it. A serial descriptor is taken as a handed-over terminal is (handed_over_line.h).

#include <string>
#include <system_error>

#include "platform/posix/opened_line.h"
#include "platform/serial_port.h"

namespace platform::posix {

// The line of request.serialDescriptor when that descriptor is open, else of request.device.
// Throws std::system_error when the device cannot be opened or set up, or the descriptor is
// open but not connected, and (ENXIO) for an UncalledDevice.
OpenedLine OpenSerialLine(const PortRequest& request);

// "a socket" or "a pty" when request would open its COM port's default device (no COMn setting
// named it, no serial descriptor is open) while standard input is one: a BBS host has put its
// caller there, and nobody called on the device. Empty otherwise.
std::string UncalledDevice(const PortRequest& request);

// Whether device opens as a direct port does (read-write, non-blocking, never as the
// controlling terminal) and is a terminal, for a check before the door runs: it is closed
// again at once with its settings untouched. The reason when not: ENOENT, EACCES, ENOTTY...
// Opening a modem's line raises DTR for that moment; the check is meant for a node without
// a caller.
std::error_code ProbeTerminalDevice(const std::string& device);

}  // namespace platform::posix
