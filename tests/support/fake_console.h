#pragma once
// The local console for tests: the real screen model, with a view that counts what the door
// asked of it (views, bells, the shell's suspension) and keeps what it published.

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/local_console.h"
#include "platform/shell.h"

namespace fakes {

class FakeConsole final : public platform::LocalConsole {
  public:
    FakeConsole() { AddView(view_); }

    int Beeps() const { return view_.beeps; }
    int Presents() const { return view_.presents; }
    bool Suspended() const { return view_.suspended; }
    // The node it was published as, if it was.
    std::optional<int> PublishedNode() const { return view_.node; }
    // Makes the next Publish fail as a socket that cannot be made does.
    void FailPublish(std::string why) { view_.publishFailure = std::move(why); }
    // The view asks to be shown again this often (0: only on a change), as one whose terminal
    // has not taken the last screen does.
    void SetViewLookMs(int ms) { view_.lookMs = ms; }

  private:
    struct CountingView final : platform::ConsoleView {
        void Show(const platform::ScreenModel&) override { ++presents; }
        void Beep() override { ++beeps; }
        void Suspend() override { suspended = true; }
        void Resume() override { suspended = false; }
        void Publish(int published) override {
            if (!publishFailure.empty())
                throw std::system_error(EADDRINUSE, std::generic_category(), publishFailure);
            node = published;
        }
        int LookIntervalMs() const override { return lookMs; }

        int beeps = 0;
        int presents = 0;
        bool suspended = false;
        std::optional<int> node;
        std::string publishFailure;
        int lookMs = 0;
    };
    CountingView view_;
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
