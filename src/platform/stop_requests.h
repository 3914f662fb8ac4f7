#pragma once
// Requests from outside the door to end the visit now: on Linux the signals that hosts,
// systemd and sysops end a program with (SIGTERM, SIGINT, and SIGHUP sent by a process). The
// door ends on one as it ends on a hang-up, the caller's time and settings handed back. Tests
// use a scripted fake.

#include <string>

#include "platform/waitable.h"

namespace platform {

class StopRequests : public Waitable {
  public:
    // What asked the door to stop ("SIGTERM"), reported once; empty while nothing has, and
    // after it has been reported.
    virtual std::string TakeStopRequest() = 0;
};

// A door nothing from outside can stop (tests, tools).
class NoStopRequests final : public StopRequests {
  public:
    std::string TakeStopRequest() override { return {}; }
    bool InputBuffered() const override { return false; }
    int PollDescriptor() const override { return -1; }
};

}  // namespace platform
