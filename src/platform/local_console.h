#pragma once
// The sysop's console: the screen model with its ANSI interpreter, and a view that shows it.
// The real console draws the model on a terminal through ncursesw; a headless one and the
// test fake keep the model only. Everything the door shows locally goes through Write or
// straight into the model's cells; the view is drawn from the cells alone, so no byte from a
// caller or a file ever reaches the sysop's terminal raw.

#include <string_view>

#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"

namespace platform {

class LocalConsole {
  public:
    LocalConsole() = default;
    virtual ~LocalConsole() = default;
    LocalConsole(const LocalConsole&) = delete;
    LocalConsole& operator=(const LocalConsole&) = delete;

    ScreenModel& Screen() { return screen_; }
    const ScreenModel& Screen() const { return screen_; }

    // Writes bytes at the cursor through the ANSI interpreter.
    void Write(std::string_view bytes) { ansi_.Write(bytes); }

    // Sounds the console's bell.
    virtual void Beep() = 0;

    // Brings the view up to date with the model. Called before the door waits or pauses.
    virtual void Present() = 0;

    // Hands the terminal to another program (the sysop's shell) and takes it back.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;

  private:
    ScreenModel screen_;
    AnsiInterpreter ansi_{screen_};
};

// A console without a view: the model only.
class HeadlessConsole final : public LocalConsole {
  public:
    void Beep() override {}
    void Present() override { Screen().TakeBells(); }
    void Suspend() override {}
    void Resume() override {}
};

}  // namespace platform
