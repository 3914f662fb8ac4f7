/*
 * Passes each console operation to the registered views in the order they were added. Writing to
 * the console changes only the screen model; Present is the step that hands the model to the
 * views.
 */
#include "platform/local_console.h"

#include <algorithm>

namespace platform {

// A view added twice is kept once, so one Present does not draw it twice.
void LocalConsole::AddView(ConsoleView& view) {
    if (std::find(views_.begin(), views_.end(), &view) == views_.end()) views_.push_back(&view);
}

void LocalConsole::RemoveView(ConsoleView& view) {
    std::erase(views_, &view);
}

void LocalConsole::Beep() {
    for (ConsoleView* view : views_)
        view->Beep();
}

void LocalConsole::Present() {
    for (ConsoleView* view : views_)
        view->Show(screen_);
}

int LocalConsole::LookIntervalMs() const {
    // 0, a view's answer when it needs no timed look, is also the result with no views.
    int shortest = 0;
    for (const ConsoleView* view : views_)
        shortest = ShorterLook(shortest, view->LookIntervalMs());
    return shortest;
}

void LocalConsole::Suspend() {
    for (ConsoleView* view : views_)
        view->Suspend();
}

void LocalConsole::Resume() {
    for (ConsoleView* view : views_)
        view->Resume();
}

void LocalConsole::Publish(int node) {
    for (ConsoleView* view : views_)
        view->Publish(node);
}

void LocalConsole::SetStatus(const NodeStatus& status) {
    if (status == status_) return;
    status_ = status;
    for (ConsoleView* view : views_)
        view->ShowStatus(status_);
}

}  // namespace platform
