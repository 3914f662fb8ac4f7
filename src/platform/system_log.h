#pragma once
// The machine's log of the programs' failures: syslog on Linux, read with `journalctl -t
// salvia` (or tansy). A BBS host keeps no door's standard error, and a failed door's folder may
// not be where the sysop looks; the machine's log is there on every host.

#include <string_view>

namespace platform {

class SystemLog {
  public:
    virtual ~SystemLog() = default;

    // One failure, as one entry: the text is a single line of printable text.
    virtual void Failure(std::string_view message) = 0;
};

}  // namespace platform
