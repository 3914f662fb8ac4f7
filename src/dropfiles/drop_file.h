#pragma once
// Reading the drop file the BBS wrote before starting the door, and writing it back at the end
// of the visit.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "dropfiles/session_info.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/local_console.h"

namespace dropfiles {

struct DropFileContext {
    platform::LocalConsole& console;  // for the notices (local screen only)
    platform::Clock& clock;           // for the pauses and today's date
    const platform::Environment& environment;
    std::filesystem::path directory;  // base for relative paths (the door's directory)
    std::optional<std::string> configLine5;  // COM port, for GTUSER.BBS
    std::optional<std::string> configLine6;  // node number, for GTUSER.BBS
};

// A drop file that cannot be read: the failure and the reader's line number.
class DropFileError : public std::runtime_error {
public:
    DropFileError(std::error_code code, int line, const std::string& what)
        : std::runtime_error(what), code_(code), line_(line) {}
    std::error_code Code() const { return code_; }
    int Line() const { return line_; }

private:
    std::error_code code_;
    int line_;
};

// A drop-file path of no known kind: the notice has been shown; the program ends.
class ConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void ReadDropFile(SessionInfo& session, const DropFileContext& context);
void WriteDropFile(const SessionInfo& session, const DropFileContext& context);

}  // namespace dropfiles
