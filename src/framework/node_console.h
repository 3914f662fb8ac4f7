#pragma once
// portico::NodeConsole: the console as a sysop elsewhere sees it through salvia-console. It
// publishes the local console under the session's node number and keeps the node's short
// status current: the caller, the minutes on and left, what the caller is doing, and what the
// sysop should know of the console (it could not be published, or its terminal has gone).
// The door holds one and tells it what changes; nothing here ever stops a caller.

#include <string>
#include <string_view>

#include "dropfiles/session_info.h"
#include "platform/local_console.h"

namespace portico {

class NodeConsole {
  public:
    explicit NodeConsole(platform::LocalConsole& console) : console_(console) {}

    // Makes the console reachable under the session's node (0 when it has none). A console
    // that cannot be published throws the platform's std::system_error.
    void Publish(const dropfiles::SessionInfo& session);
    // The node's status as the session stands now.
    void ShowStatus(const dropfiles::SessionInfo& session);

    // What the caller is doing ("Main menu", "Diagnosis"), for the sysop's node listing.
    const std::string& Activity() const { return activity_; }
    void SetActivity(std::string_view activity) { activity_ = activity; }
    // What the sysop should know of the console, shown beside the node.
    void SetNotice(std::string_view notice) { notice_ = notice; }

    // The console's terminal has gone away: it is told once.
    bool TerminalLost() const { return terminalLost_; }
    void MarkTerminalLost() { terminalLost_ = true; }

  private:
    platform::LocalConsole& console_;
    std::string activity_;
    std::string notice_;
    bool terminalLost_ = false;
};

}  // namespace portico
