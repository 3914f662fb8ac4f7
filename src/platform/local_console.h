#pragma once
// The sysop's console: the screen model with its ANSI interpreter, shown by any number of
// views. The model is the truth; every view draws from its cells alone (the ncursesw view on
// the door's own terminal, the console server that salvia-console attaches to), so no byte
// from a caller or a file ever reaches a sysop's terminal raw. A console with no view is
// headless: the door runs on, unseen, and the model is still there to be shown.
//
// A console can also be published, so that a sysop elsewhere can attach to it as node N; it
// then carries a short status of the node (who is on, for how long, doing what) for the sysop
// who lists the nodes.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"
#include "platform/waitable.h"

namespace platform {

// What the sysop who lists the running nodes sees of one: text in code page 437.
struct NodeStatus {
    int node = 0;
    std::string caller{};
    int minutesOn = 0;
    int minutesLeft = 0;
    std::string activity{};  // what the caller is doing: "Main menu", "Diagnosis", "Sysop chat"
    std::string notice{};    // something the sysop should know, e.g. that the console has gone
    friend bool operator==(const NodeStatus&, const NodeStatus&) = default;
};

// One way of showing the console. Every member but Show has nothing to do by default.
class ConsoleView {
  public:
    virtual ~ConsoleView() = default;

    // Brings the view up to date with the screen.
    virtual void Show(const ScreenModel& screen) = 0;

    // The door's own bell: an error banner, a refused key. Never a byte from a caller or a
    // file (the ANSI interpreter drops BEL).
    virtual void Beep() {}

    // Hands the view's terminal to another program (the sysop's shell) and takes it back.
    virtual void Suspend() {}
    virtual void Resume() {}

    // Makes the view reachable as node `node`. Throws std::system_error when it cannot be.
    virtual void Publish(int node) { (void)node; }

    virtual void ShowStatus(const NodeStatus& status) { (void)status; }

    // How soon the view needs its next Show without anything having changed, in milliseconds
    // (a terminal that has not yet taken the last screen); 0: only when something changes.
    virtual int LookIntervalMs() const { return 0; }
};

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

    // Shows the console on view too, from now on; the view must outlive the console or be
    // removed first.
    void AddView(ConsoleView& view);
    void RemoveView(ConsoleView& view);

    // Sounds the bell on every view.
    void Beep();

    // Brings every view up to date with the model. Called before the door waits or pauses.
    void Present();
    // The shortest LookIntervalMs of the views: a wait that ends by then presents again.
    int LookIntervalMs() const;

    // Hands the terminal to another program (the sysop's shell) and takes it back.
    void Suspend();
    void Resume();

    // Publishes the console as node `node` on every view that can be reached from elsewhere.
    // Throws std::system_error when one cannot be: the console itself works on regardless.
    void Publish(int node);

    // The node's status; views hear of it when it changes.
    void SetStatus(const NodeStatus& status);
    const NodeStatus& Status() const { return status_; }

  private:
    ScreenModel screen_;
    AnsiInterpreter ansi_{screen_};
    std::vector<ConsoleView*> views_;
    NodeStatus status_;
};

}  // namespace platform
