#pragma once
// A descriptor the BBS handed over as the caller's line (its own driver, FOSSIL_FD): a socket,
// a pty or a pipe. It is the line only when it is open and connected. Bytes are read from it;
// they are written to it too when it is a socket or was opened read-write (a pty on stdin is),
// otherwise, for descriptor 0 only, to descriptor 1 (stdin and stdout as two pipes). A
// terminal runs raw for the session (BBS hosts hand over a pty in cooked mode with echo on and
// LF-to-CRLF output) and pipes and terminals are made non-blocking; letting the line go
// restores both and never closes a handed-over descriptor.

#include <optional>

#include "platform/posix/opened_line.h"
#include "platform/serial_port.h"

namespace platform::posix {

// The line on descriptor, set up with request.flowControl; none when the descriptor is not
// open, not connected, or cannot be read (write-only, or a read-only one without a partner).
std::optional<OpenedLine> OpenHandedOverLine(const PortRequest& request, int descriptor);

}  // namespace platform::posix
