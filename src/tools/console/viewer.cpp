/*
 * Runs the sysop's side of one node's console. Connect gives back a client only once its first
 * screen has been waited for, and Watch then loops over it: take in what the door sent, copy its
 * screen to the terminal, draw the footer, forward keys, wait. When the connection closes,
 * AfterTheEnd takes over with a loop that no longer touches the client.
 */
#include "tools/console/viewer.h"

#include <chrono>
#include <string>

#include "platform/posix/console_client.h"
#include "platform/posix/monotonic.h"

namespace salvia_console {
namespace {

using platform::posix::MonotonicMs;

// How long the line stands over the status bar on a terminal without a row of its own for it.
constexpr std::int64_t kHintMs = 4000;
// Longest sleep of either loop, so an expired footer or a lost terminal is noticed within about a
// quarter of a second even when nothing arrives.
constexpr int kWaitMs = 250;

// "Node 3: MARY ANN SMITH, Main menu" and the detach key, in 80 columns.
std::string Footer(const platform::NodeStatus& status) {
    const std::string tail = "  " + std::string(kDetachKeyName) + " detaches";
    std::string text = "Node " + std::to_string(status.node) + ": ";
    if (!status.notice.empty()) {
        text += status.notice;
    } else {
        text += status.caller.empty() ? std::string("(no caller yet)") : status.caller;
        if (!status.activity.empty()) text += ", " + status.activity;
    }
    // The tail is set aside first, so a long name or activity is cut and never the detach key.
    // With 80 columns and a tail of 17, 63 remain: "Node 3: MARY ANN SMITH, Main menu" takes 33
    // and gets 30 blanks, which also overwrite a longer earlier footer.
    const std::size_t room = platform::ScreenModel::kColumns - tail.size();
    if (text.size() > room) text.resize(room);
    return text + std::string(room - text.size(), ' ') + tail;
}

// After the end: the last screen stays up until the sysop has read it and pressed a key.
Outcome AfterTheEnd(SysopTerminal& terminal, int node, const std::string& why) {
    std::string footer = "The session on node " + std::to_string(node) + " has ended";
    if (!why.empty()) footer += " (" + why + ")";
    footer += ". Press a key.";
    for (;;) {
        terminal.Show(footer, true);
        if (!terminal.Keys().ReadKey().empty()) return Outcome::kEnded;
        if (!terminal.Keys().TerminalGone().empty()) return Outcome::kTerminalGone;
        terminal.Wait(-1, kWaitMs);
    }
}

}  // namespace

std::unique_ptr<platform::posix::ConsoleClient> Connect(const std::filesystem::path& socket) {
    auto client = std::make_unique<platform::posix::ConsoleClient>(socket);
    client->WaitUntilShown(std::chrono::seconds(3));
    return client;
}

Outcome Watch(SysopTerminal& terminal, platform::posix::ConsoleClient& client) {
    const int node = client.Greeting().node;
    std::int64_t hintUntil = MonotonicMs() + kHintMs;
    std::string notice = client.Status().notice;
    for (;;) {
        const bool open = client.Receive();
        // Copied before open is tested, so the last screen is in the model when AfterTheEnd shows
        // it.
        client.Screen().ShowOn(terminal.Screen());
        for (int bells = client.TakeBells(); bells > 0; --bells)
            terminal.View().Beep();
        if (client.Status().notice != notice) {
            notice = client.Status().notice;
            hintUntil = MonotonicMs() + kHintMs;
        }
        if (!open) return AfterTheEnd(terminal, node, client.Error());
        terminal.Show(Footer(client.Status()), MonotonicMs() < hintUntil);

        for (std::string key = terminal.Keys().ReadKey(); !key.empty();
             key = terminal.Keys().ReadKey()) {
            // Keys read ahead of the detach key have already been sent; the detach key itself
            // never reaches the door.
            if (key == std::string(1, kDetachKey)) return Outcome::kDetached;
            client.SendKey(key);
        }
        if (!terminal.Keys().TerminalGone().empty()) return Outcome::kTerminalGone;
        terminal.Wait(client.PollDescriptor(), kWaitMs);
    }
}

}  // namespace salvia_console
