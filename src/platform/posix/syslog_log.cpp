#include "platform/posix/syslog_log.h"

#include <syslog.h>

#include <string>

#include "text/printable.h"

namespace platform::posix {

SyslogLog::SyslogLog(const char* ident) {
    // LOG_PID tells two nodes' doors apart; nothing is opened until the first entry.
    ::openlog(ident, LOG_PID, LOG_USER);
}

SyslogLog::~SyslogLog() {
    ::closelog();
}

void SyslogLog::Failure(std::string_view message) {
    // A path or a name from a file may hold control bytes; the journal takes one plain line.
    const std::string line = text::Printable(message, text::Keep::kAscii, text::Shown::kHexEscape);
    ::syslog(LOG_ERR, "%s", line.c_str());
}

}  // namespace platform::posix
