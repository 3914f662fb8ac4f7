#pragma once
// The system log through syslog(3): one entry of priority LOG_ERR, facility LOG_USER, under the
// program's ident, for each failure. The ident stays the program's own for its whole run.

#include <string_view>

#include "platform/system_log.h"

namespace platform::posix {

class SyslogLog final : public SystemLog {
  public:
    // ident must live as long as the program: syslog keeps the pointer ("salvia", "tansy").
    explicit SyslogLog(const char* ident);
    ~SyslogLog() override;
    SyslogLog(const SyslogLog&) = delete;
    SyslogLog& operator=(const SyslogLog&) = delete;

    void Failure(std::string_view message) override;
};

}  // namespace platform::posix
