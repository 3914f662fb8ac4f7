#pragma once
// How a door session ends other than by returning.
//
// ProgramEnd: the session is over (EndSession, ErrorReport, a start-up stop); main() turns it
// into the exit code, so a whole session can run inside a test.
// DoorError: a failure in the door's error vocabulary (53 file not found, 61 disk full, ...)
// with the line marker of where it happened; the top of the program hands it to ErrorReport.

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
    DoorError(int number, int line, const std::string& what = {})
        : std::runtime_error(what.empty() ? "door error " + std::to_string(number) : what),
          number_(number),
          line_(line) {}
    int Number() const { return number_; }
    int Line() const { return line_; }

  private:
    int number_;
    int line_;
};

// The error number of a failed system call: the one place where errno meets the error log.
int ErrorNumberOf(const std::error_code& code);

// The message the error log's table gives a number ("Undefined error" for the rest).
const char* ErrorMessage(int number);

}  // namespace portico
