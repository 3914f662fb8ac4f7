#pragma once
// The local console for tests: the real screen model, beeps counted, views counted.

#include <functional>
#include <string>
#include <vector>

#include "platform/local_console.h"
#include "platform/shell.h"

namespace fakes {

class FakeConsole final : public platform::LocalConsole {
  public:
    void Beep() override { ++beeps_; }
    void Present() override {
        ++presents_;
        beeps_ += Screen().TakeBells();
    }
    void Suspend() override { suspended_ = true; }
    void Resume() override { suspended_ = false; }

    int Beeps() const { return beeps_; }
    int Presents() const { return presents_; }
    bool Suspended() const { return suspended_; }

  private:
    int beeps_ = 0;
    int presents_ = 0;
    bool suspended_ = false;
};

// Records each interpreter started; an optional action stands for what the sysop does there.
class FakeShell final : public platform::Shell {
  public:
    int RunInteractive(const std::string& interpreter) override {
        runs_.push_back(interpreter);
        if (action_) action_();
        return 0;
    }
    void OnRun(std::function<void()> action) { action_ = std::move(action); }
    const std::vector<std::string>& Runs() const { return runs_; }

  private:
    std::vector<std::string> runs_;
    std::function<void()> action_;
};

}  // namespace fakes
