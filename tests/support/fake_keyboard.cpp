#include "support/fake_keyboard.h"

#include <algorithm>

namespace fakes {

void FakeKeyboard::PressAt(std::int64_t atMs, std::string key) {
    pending_.push_back({atMs, std::move(key)});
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

std::optional<std::int64_t> FakeKeyboard::NextArrivalMs() const {
    if (!pending_.empty() && pending_.front().atMs > clock_.SteadyMs())
        return pending_.front().atMs;
    return std::nullopt;
}

bool FakeKeyboard::AvailableNow() const {
    return !pending_.empty() && pending_.front().atMs <= clock_.SteadyMs();
}

}  // namespace fakes
