/*
 * Keeps scripted keys in a queue sorted by arrival time and hands each one out once the virtual
 * clock has reached it. Reads never wait: the clock is moved elsewhere, and NextArrivalMs tells
 * how far it must go before something new happens.
 */
#include "support/fake_keyboard.h"

#include <algorithm>

namespace fakes {

void FakeKeyboard::PressAt(std::int64_t atMs, std::string key) {
    pending_.push_back({atMs, std::move(key)});
    // The sort must be stable: Type gives its characters one and the same time, and they have to
    // come out in the order typed.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Press_& a, const Press_& b) { return a.atMs < b.atMs; });
}

void FakeKeyboard::Type(const std::string& keys) {
    for (char c : keys)
        Press(std::string(1, c));
}

std::string FakeKeyboard::ReadKey() {
    if (!AvailableNow()) return {};
    std::string key = std::move(pending_.front().key);
    pending_.pop_front();
    return key;
}

void FakeKeyboard::HangUpAt(std::int64_t atMs, std::string reason) {
    hangUpMs_ = atMs;
    hangUpReason_ = std::move(reason);
}

std::string FakeKeyboard::TerminalGone() {
    return hangUpMs_ && *hangUpMs_ <= clock_.SteadyMs() ? hangUpReason_ : std::string();
}

std::optional<std::int64_t> FakeKeyboard::NextArrivalMs() const {
    std::optional<std::int64_t> next;
    // A key already due is no future arrival; AvailableNow reports it.
    if (!pending_.empty() && pending_.front().atMs > clock_.SteadyMs())
        next = pending_.front().atMs;
    // A hang-up wakes a wait as a key does.
    if (hangUpMs_ && *hangUpMs_ > clock_.SteadyMs() && (!next || *hangUpMs_ < *next))
        next = hangUpMs_;
    return next;
}

bool FakeKeyboard::AvailableNow() const {
    return !pending_.empty() && pending_.front().atMs <= clock_.SteadyMs();
}

}  // namespace fakes
