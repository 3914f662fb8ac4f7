#pragma once
// The sysop's command interpreter, started on the console's terminal as its stdin, stdout and
// stderr (fork and exec, never through a command string), with the signal mask and handling
// a shell expects: nothing blocked, default actions. The door ignores SIGINT and SIGQUIT
// while it waits, as system() does, so a Ctrl-C in the shell never ends the door.
//
// On the door's own terminal the interpreter runs in the door's session and takes over job
// control there; the door takes the terminal back as its foreground afterwards. On another
// terminal (the CONSOLE setting) it starts a session of its own with that terminal as its
// controlling terminal. Descriptors other than 0-2 are not passed on: the caller's line
// stays the door's.

#include <string>

#include "platform/shell.h"

namespace platform::posix {

class PosixShell final : public Shell {
  public:
    // inputFd and outputFd are the sysop's terminal; -1 when there is none, and then nothing
    // is started.
    PosixShell(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {}

    // The interpreter's exit status; 128 + the signal when a signal ended it; -1 when there
    // is no terminal or no process could be started; 127 when it could not be executed.
    int RunInteractive(const std::string& interpreter) override;

  private:
    int inputFd_;
    int outputFd_;
};

}  // namespace platform::posix
