#pragma once
// The command interpreter the sysop drops to.

#include <string>

namespace platform {

class Shell {
  public:
    virtual ~Shell() = default;

    // Runs interpreter interactively on the sysop's terminal and waits until the sysop leaves
    // it. Returns its exit status.
    virtual int RunInteractive(const std::string& interpreter) = 0;
};

}  // namespace platform
