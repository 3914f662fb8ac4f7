#pragma once
// The sysop's keys as the door sees them: those of several keyboards (the console terminal's,
// the viewers' of the console server) in one, with one descriptor to wait on, an epoll set of
// theirs kept in step with them (a keyboard whose terminal hangs up stops being polled). A
// key is taken from the first keyboard that has one.
//
// A keyboard's terminal gone is this one's. Given the SignalGuard, the kernel's SIGHUP for the
// door's terminal counts as the terminal gone as well: the sysop of a LOCAL session has hung up.

#include <string>
#include <vector>

#include "platform/descriptor.h"
#include "platform/keyboard.h"
#include "platform/posix/signal_guard.h"

namespace platform::posix {

class MergedKeyboard final : public Keyboard {
  public:
    // The keyboards must outlive this one. Throws std::system_error when no epoll set can be
    // made.
    explicit MergedKeyboard(std::vector<Keyboard*> sources, SignalGuard* hangups = nullptr);
    MergedKeyboard(const MergedKeyboard&) = delete;
    MergedKeyboard& operator=(const MergedKeyboard&) = delete;

    std::string ReadKey() override;
    bool KeyWaiting() override;
    bool InputBuffered() const override;
    int PollDescriptor() const override { return epoll_.Get(); }
    // A wait that found nothing in the epoll set answers the next look for a key.
    void NoteQuiet() override { quietNoted_ = true; }
    // The shortest look any of the keyboards asks for.
    int LookIntervalMs() const override;
    std::string TerminalGone() override;

  private:
    // Brings the epoll set in line with the keyboards' descriptors.
    void Watch();
    // True when no keyboard has anything: one look at the epoll set.
    bool Quiet();

    std::vector<Keyboard*> sources_;
    std::vector<int> watched_;
    SignalGuard* hangups_;
    Descriptor epoll_;
    bool quietNoted_ = false;  // a wait found nothing; consumed by the next look
    bool quietSeen_ = false;   // the last look found nothing; consumed by TerminalGone
};

}  // namespace platform::posix
