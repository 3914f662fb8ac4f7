#pragma once
// How a door session ends other than by returning.
//
// ProgramEnd: the session is over (EndSession, ErrorReport, a start-up stop); main() turns it
// into the exit code, so a whole session can run inside a test.
// DoorError: a failure in the door's error vocabulary (53 file not found, 61 disk full, ...)
// with the line marker of where it happened and, where it is known, what failed in the
// sysop's words ("cannot open /bbs/node1.cfg: No such file or directory"); the top of the
// program hands it to ErrorReport.

#include <stdexcept>
#include <string>
#include <system_error>

namespace portico {

// The door's exit codes: 0 a visit that ended as visits end (the caller quit, hung up, ran
// out of time), 1 a failure the error trap reported, 2 a command line the door cannot use.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct ProgramEnd {
    int exitCode = 0;
};

class DoorError : public std::runtime_error {
  public:
    DoorError(int number, int line, const std::string& detail = {})
        : std::runtime_error(detail.empty() ? "door error " + std::to_string(number) : detail),
          number_(number),
          line_(line),
          detail_(detail) {}
    int Number() const { return number_; }
    int Line() const { return line_; }
    // What failed, for the sysop; empty when nothing more than the number is known.
    const std::string& Detail() const { return detail_; }

  private:
    int number_;
    int line_;
    std::string detail_;
};

// The error number of a failed system call: the one place where errno meets the error log.
int ErrorNumberOf(const std::error_code& code);

// The message the error log's table gives a number ("Undefined error" for the rest).
const char* ErrorMessage(int number);

}  // namespace portico
