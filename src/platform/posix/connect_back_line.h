#pragma once
// A connection back to the BBS: a TCP socket the door opens to request.connectTo
// ("127.0.0.1:5000", "[::1]:5000" or "localhost:5000": the BBS opened the port on this machine
// for this caller, so no name is looked up). The connection waits at most timeoutMs; letting
// the line go closes it, and the BBS reads that as the door's end.

#include <string>

#include "platform/posix/opened_line.h"

namespace platform::posix {

// Throws std::system_error when the address is malformed or the connection cannot be made.
OpenedLine OpenConnectBackLine(const std::string& address, int timeoutMs);

}  // namespace platform::posix
