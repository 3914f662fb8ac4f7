#include "platform/posix/wait_set.h"

#include <sys/epoll.h>

#include <algorithm>

namespace platform::posix {
namespace {

std::uint32_t EpollEvents(WatchFor watch) {
    switch (watch) {
        case WatchFor::Input:
            return EPOLLIN;
        case WatchFor::InputOrPeerEnd:
            return EPOLLIN | EPOLLRDHUP;
        case WatchFor::Trouble:
            break;  // errors and hang-ups are always reported
    }
    return 0;
}

// What a registered descriptor stands for, kept in its epoll data: the sources whose input
// descriptor it is (bits 0-7) and those for which it is another (bits 8-15).
constexpr std::uint64_t kOtherShift = 8;

}  // namespace

// A set made anew rather than changed: a descriptor closed since the last wait may still be
// registered under its old number (another descriptor of its file keeps it there), which no
// EPOLL_CTL_DEL by number can reach. A descriptor two sources watch (the signals: the line's
// and the stop requests') is registered once, for what both ask.
bool WaitSet::Build() {
    built_ = true;
    watched_ = 0;
    epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_) return false;
    for (std::size_t s = 0; s < count_; ++s) {
        const WatchList& list = watching_[s].list;
        if (list.count > 0) watched_ |= static_cast<std::uint8_t>(1u << s);
        for (std::size_t d = 0; d < list.count; ++d) {
            const int fd = list.descriptors[d].fd;
            bool seen = false;
            epoll_event watch{};
            for (std::size_t t = 0; t < count_ && !seen; ++t) {
                const WatchList& other = watching_[t].list;
                for (std::size_t e = 0; e < other.count; ++e) {
                    if (other.descriptors[e].fd != fd) continue;
                    if (t < s || (t == s && e < d)) seen = true;
                    watch.events |= EpollEvents(other.descriptors[e].watch);
                    watch.data.u64 |= std::uint64_t{1} << (t + (e == 0 ? 0 : kOtherShift));
                }
            }
            if (seen) continue;
            if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &watch) != 0) {
                epoll_.Reset();
                return false;
            }
        }
    }
    return true;
}

std::optional<int> WaitSet::Wait(std::span<Waitable* const> sources, int timeoutMs,
                                 Findings& findings) {
    const std::size_t count = std::min(sources.size(), kMaxSources);
    bool same = built_ && count == count_;
    for (std::size_t s = 0; s < count; ++s) {
        Watching now{sources[s], sources[s]->Watched()};
        if (same && now == watching_[s]) continue;
        same = false;
        watching_[s] = now;
    }
    if (!same) {
        count_ = count;
        refused_ = !Build();
    }
    if (refused_) return std::nullopt;

    constexpr int kMostEvents = static_cast<int>(kMaxSources * WatchList::kMost);
    std::array<epoll_event, kMostEvents> events;
    const int ready = ::epoll_wait(epoll_.Get(), events.data(), kMostEvents, timeoutMs);
    std::uint32_t readyBits = 0;
    std::uint32_t troubleBits = 0;  // input descriptors with more than input, and the others
    for (int e = 0; e < ready; ++e) {
        const auto bits = static_cast<std::uint32_t>(events[e].data.u64);
        readyBits |= bits;
        if (events[e].events != EPOLLIN) troubleBits |= bits & 0xffu;
    }
    const std::uint32_t others = readyBits >> kOtherShift;
    findings.watched = watched_;
    findings.ready = static_cast<std::uint8_t>((readyBits | others) & watched_);
    findings.onlyInput = static_cast<std::uint8_t>(readyBits & ~troubleBits & ~others & watched_);
    return ready < 0 ? -1 : ready;
}

}  // namespace platform::posix
