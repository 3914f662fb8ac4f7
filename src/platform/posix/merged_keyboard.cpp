#include "platform/posix/merged_keyboard.h"

#include <sys/epoll.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform::posix {

MergedKeyboard::MergedKeyboard(std::vector<Keyboard*> sources, SignalGuard* hangups)
    : sources_(std::move(sources)), watched_(sources_.size(), -1), hangups_(hangups) {
    epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_)
        throw std::system_error(errno, std::generic_category(), "cannot watch the keyboards");
    if (hangups_ != nullptr) {
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.fd = hangups_->SignalDescriptor();
        ::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, watch.data.fd, &watch);
    }
    Watch();
}

void MergedKeyboard::Watch() {
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const int fd = sources_[i]->PollDescriptor();
        if (fd == watched_[i]) continue;
        if (watched_[i] >= 0) ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, watched_[i], nullptr);
        watched_[i] = -1;
        if (fd < 0) continue;
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.fd = fd;
        if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &watch) == 0) watched_[i] = fd;
    }
}

// One look at all the keyboards at once: with nothing buffered and nothing ready in the epoll
// set (where a terminal that hung up, and SIGHUP, show as well), no keyboard has a key and none
// has gone, and none needs asking. A pass of the door asks for a key and then whether a
// terminal has gone; the second question is answered by the first look.
bool MergedKeyboard::Quiet() {
    if (std::exchange(quietNoted_, false)) return true;
    for (const Keyboard* source : sources_) {
        if (source->InputBuffered()) return false;
    }
    epoll_event event{};
    return ::epoll_wait(epoll_.Get(), &event, 1, 0) == 0;
}

std::string MergedKeyboard::ReadKey() {
    quietSeen_ = Quiet();
    if (quietSeen_) return {};
    std::string key;
    for (Keyboard* source : sources_) {
        key = source->ReadKey();
        if (!key.empty()) break;
    }
    Watch();
    return key;
}

bool MergedKeyboard::KeyWaiting() {
    quietSeen_ = Quiet();
    if (quietSeen_) return false;
    bool waiting = false;
    for (Keyboard* source : sources_) {
        if (source->KeyWaiting()) {
            waiting = true;
            break;
        }
    }
    Watch();
    return waiting;
}

bool MergedKeyboard::InputBuffered() const {
    for (const Keyboard* source : sources_) {
        if (source->InputBuffered()) return true;
    }
    return false;
}

int MergedKeyboard::LookIntervalMs() const {
    int shortest = 0;
    for (const Keyboard* source : sources_)
        shortest = ShorterLook(shortest, source->LookIntervalMs());
    return shortest;
}

std::string MergedKeyboard::TerminalGone() {
    if (std::exchange(quietSeen_, false)) return {};
    std::string gone;
    for (Keyboard* source : sources_) {
        gone = source->TerminalGone();
        if (!gone.empty()) break;
    }
    Watch();
    if (gone.empty() && hangups_ != nullptr && hangups_->TerminalHungUp()) {
        gone = "hung up (SIGHUP)";
        // Received once and for all: the signal is not polled again.
        ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, hangups_->SignalDescriptor(), nullptr);
    }
    return gone;
}

}  // namespace platform::posix
