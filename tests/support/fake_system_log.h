#pragma once
// The machine's log as a list of its entries, oldest first.

#include <string>
#include <string_view>
#include <vector>

#include "platform/system_log.h"

namespace fakes {

class FakeSystemLog final : public platform::SystemLog {
  public:
    void Failure(std::string_view message) override { entries_.emplace_back(message); }
    const std::vector<std::string>& Entries() const { return entries_; }

  private:
    std::vector<std::string> entries_;
};

}  // namespace fakes
