// The console as a sysop elsewhere sees it through salvia-console: published under the
// session's node number once the session is known, with a short status of the node (the
// caller, the minutes on and left, what the caller is doing, and what the sysop should know of
// the console). A console that cannot be published, or whose terminal goes away, never stops
// a caller: the visit goes on, and the error log says why.

#include "framework/node_console.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "framework/door.h"

namespace portico {

void NodeConsole::Publish(const dropfiles::SessionInfo& session) {
    console_.Publish(std::max<int>(0, session.nodeNumber));
}

void NodeConsole::ShowStatus(const dropfiles::SessionInfo& session) {
    platform::NodeStatus status;
    status.node = std::max<int>(0, session.nodeNumber);
    status.caller = session.userName;
    status.minutesOn = std::max<int>(0, session.minutesUsed);
    status.minutesLeft = std::max<int>(0, session.timeLeft);
    status.activity = activity_;
    status.notice = notice_;
    console_.SetStatus(status);
}

void Door::PublishConsole() {
    try {
        node_.Publish(session_);
    } catch (const std::system_error& error) {
        LogError(ErrorNumberOf(error.code()), 0,
                 std::string(error.what()) + "; the console cannot be attached to");
    }
    ShowNodeStatus();
}

void Door::ShowNodeStatus() {
    node_.ShowStatus(session_);
}

void Door::SetActivity(std::string_view activity) {
    node_.SetActivity(activity);
    ShowNodeStatus();
}

void Door::ConsoleLost(std::string_view detail) {
    NoteProblem(ErrorNumberOf(std::make_error_code(std::errc::io_error)),
                std::string(detail) + "; the visit goes on without it");
}

void Door::NoteProblem(int errorNumber, std::string_view detail) {
    node_.SetNotice(detail);
    LogError(errorNumber, 0, detail);
    ShowNodeStatus();
}

}  // namespace portico
