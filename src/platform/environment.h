#pragma once
// The process environment, behind an interface so that tests can set it.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Environment {
  public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> Get(std::string_view name) const = 0;
};

// The real environment (getenv).
class ProcessEnvironment final : public Environment {
  public:
    std::optional<std::string> Get(std::string_view name) const override;
};

// A fixed set of variables.
class MapEnvironment final : public Environment {
  public:
    MapEnvironment() = default;
    explicit MapEnvironment(std::map<std::string, std::string, std::less<>> values)
        : values_(std::move(values)) {}
    void Set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }
    std::optional<std::string> Get(std::string_view name) const override;

  private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace platform
