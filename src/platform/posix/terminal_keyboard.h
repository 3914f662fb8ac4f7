#pragma once
// The sysop's keyboard on a terminal: the bytes of the terminal's input decoded into keys in
// the PC form by KeyDecoder. A lone ESC is settled by ReadKey, which waits for the rest of a
// sequence at most KeyDecoder::kEscapeTimeoutMs. A terminal that hangs up delivers no more
// keys and is no longer polled.

#include <cstdint>
#include <deque>
#include <string>

#include "platform/keyboard.h"
#include "platform/posix/key_decoder.h"

namespace platform::posix {

class TerminalKeyboard final : public Keyboard {
  public:
    // Reads inputFd, which stays the caller's; its blocking mode is left alone.
    TerminalKeyboard(int inputFd, KeyDecoder::Encoding encoding);

    std::string ReadKey() override;
    bool KeyWaiting() override;
    bool InputBuffered() const override { return !keys_.empty() || decoder_.Pending(); }
    int PollDescriptor() const override { return hungUp_ ? -1 : fd_; }
    std::string TerminalGone() override;

  private:
    // Reads what the terminal has, waiting at most timeoutMs for it.
    void ReadAvailable(int timeoutMs);
    void Take(std::vector<std::string> keys);
    void HangUp(std::string why);

    int fd_;
    KeyDecoder decoder_;
    std::deque<std::string> keys_;
    std::int64_t lastByteMs_ = 0;
    bool hungUp_ = false;
    std::string hangUpReason_;
};

// The encoding of the terminal's keys under the current locale (LC_CTYPE).
KeyDecoder::Encoding TerminalEncoding();

}  // namespace platform::posix
