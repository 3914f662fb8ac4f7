/*
 * Turns bytes from a terminal into queued keys, handed out one per ReadKey call. ReadAvailable
 * does the polling and reading: bytes pass through decoder_ into keys_, and lastByteMs_ notes when
 * the latest came. An unfinished sequence stays in decoder_ until more bytes or a timeout settle
 * it. After HangUp nothing more is read, but keys already queued are still delivered.
 */
#include "platform/posix/terminal_keyboard.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/posix/monotonic.h"

namespace platform::posix {
KeyDecoder::Encoding TerminalEncoding() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? KeyDecoder::Encoding::kUtf8
                                                           : KeyDecoder::Encoding::kEightBit;
}

TerminalKeyboard::TerminalKeyboard(int inputFd, KeyDecoder::Encoding encoding)
    : fd_(inputFd), decoder_(encoding) {}

void TerminalKeyboard::Take(std::vector<std::string> keys) {
    for (std::string& key : keys)
        keys_.push_back(std::move(key));
}

void TerminalKeyboard::ReadAvailable(int timeoutMs) {
    if (hungUp_) return;
    pollfd input{fd_, POLLIN, 0};
    const int ready = ::poll(&input, 1, timeoutMs);
    if (ready <= 0) return;
    // Input is looked at before the hang-up: a terminal can report both at once, and the unread
    // bytes come first.
    if ((input.revents & POLLIN) == 0) {
        if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) HangUp("hung up");
        return;
    }
    std::array<char, 256> bytes;
    const ssize_t n = ::read(fd_, bytes.data(), bytes.size());
    if (n > 0) {
        lastByteMs_ = MonotonicMs();
        Take(decoder_.Feed({bytes.data(), static_cast<std::size_t>(n)}));
    } else if (n == 0) {
        HangUp("end of file");
    } else if (errno != EAGAIN && errno != EINTR) {
        HangUp(std::strerror(errno));
    }
}

void TerminalKeyboard::HangUp(std::string why) {
    hungUp_ = true;
    hangUpReason_ = std::move(why);
}

// A hang-up is noticed by the reads of ReadKey and KeyWaiting, which every wait for a key
// makes.
std::string TerminalKeyboard::TerminalGone() {
    return hangUpReason_;
}

std::string TerminalKeyboard::ReadKey() {
    ReadAvailable(0);
    while (keys_.empty() && decoder_.Pending() && !hungUp_) {
        // Counted from the latest byte, so new bytes restart the wait. Were the limit 50 ms and
        // that byte 20 ms old, the next poll would wait at most 30.
        const auto elapsed = static_cast<int>(MonotonicMs() - lastByteMs_);
        if (elapsed >= KeyDecoder::kEscapeTimeoutMs) {
            Take(decoder_.Timeout(elapsed));
            break;
        }
        ReadAvailable(KeyDecoder::kEscapeTimeoutMs - elapsed);
    }
    if (keys_.empty() && decoder_.Pending() && hungUp_) {
        Take(decoder_.Timeout(KeyDecoder::kEscapeTimeoutMs));  // nothing more will come
    }
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

bool TerminalKeyboard::KeyWaiting() {
    ReadAvailable(0);
    // An unfinished sequence counts too; ReadKey settles it.
    return !keys_.empty() || decoder_.Pending();
}

}  // namespace platform::posix
