#pragma once
// One plain line to a caller on a handed-over descriptor, for a door that will not run: the
// line is never opened as a session opens it (no raw mode, no telnet), so that what the host
// left set up stays so.

#include <string_view>

#include "platform/serial_port.h"

namespace platform::posix {

// Writes text to request's handed-over descriptor (descriptor 0: standard output, as the
// session writes it). Nothing for a line the door opens itself (a device, a connection back);
// a line that is gone takes nothing.
void TellCaller(const PortRequest& request, std::string_view text);

}  // namespace platform::posix
