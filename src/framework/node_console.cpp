// The console as a sysop elsewhere sees it through salvia-console: published under the
// session's node number once the session is known, with a short status of the node (the
// caller, the minutes on and left, what the caller is doing, and what the sysop should know of
// the console). A console that cannot be published, or whose terminal goes away, never stops
// a caller: the visit goes on, and the error log says why.

#include <algorithm>
#include <string>
#include <system_error>

#include "framework/door.h"

namespace portico {

void Door::PublishConsole() {
    try {
        platform_.console.Publish(std::max<int>(0, session_.nodeNumber));
    } catch (const std::system_error& error) {
        LogError(ErrorNumberOf(error.code()), 0,
                 std::string(error.what()) + "; the console cannot be attached to");
    }
    ShowNodeStatus();
}

void Door::ShowNodeStatus() {
    platform::NodeStatus status;
    status.node = std::max<int>(0, session_.nodeNumber);
    status.caller = session_.userName;
    status.minutesOn = std::max<int>(0, session_.minutesUsed);
    status.minutesLeft = std::max<int>(0, session_.timeLeft);
    status.activity = state_.activity;
    status.notice = state_.consoleNotice;
    platform_.console.SetStatus(status);
}

void Door::SetActivity(std::string_view activity) {
    state_.activity = activity;
    ShowNodeStatus();
}

void Door::ConsoleLost(std::string_view detail) {
    const std::string what = std::string(detail) + "; the visit goes on without it";
    state_.consoleNotice = what;
    LogError(ErrorNumberOf(std::make_error_code(std::errc::io_error)), 0, what);
    ShowNodeStatus();
}

}  // namespace portico
