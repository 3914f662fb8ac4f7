/*
 * Waits on many sources through one level-triggered epoll set that is kept between calls. Each
 * wait gathers the descriptors the sources ask for and compares them with those registered last;
 * only a difference, or having no set yet, makes Build create a new one. What epoll reports is
 * matched by descriptor number back to the registrations and condensed into one finding per
 * source. When the kernel refuses a descriptor, that is remembered along with the registrations,
 * so the same sources are not tried again at every wait.
 */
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

}  // namespace

std::size_t WaitSet::Gather(std::span<Waitable* const> sources, Registrations& into) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < sources.size() && i < kMaxSources; ++i) {
        std::array<WatchedDescriptor, kMaxWatched> watched{};
        const std::size_t n = sources[i]->Watched(watched);
        const std::uint64_t generation = sources[i]->WatchedGeneration();
        for (std::size_t k = 0; k < n && k < kMaxWatched; ++k)
            into[count++] = {sources[i], generation, i, k == 0, watched[k]};
    }
    return count;
}

// A set made anew rather than changed: a descriptor closed since the last wait may still be
// registered under its old number (another descriptor of its file keeps it there), which no
// EPOLL_CTL_DEL by number can reach.
bool WaitSet::Build(const Registrations& wanted, std::size_t count) {
    // Stored before anything can fail: after a refusal Wait compares against this list, and only a
    // different one leads to another attempt.
    registered_ = wanted;
    count_ = count;
    epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = wanted[i].descriptor.fd;
        // Adding one number twice fails with EEXIST, which would make the whole set count as
        // refused.
        const auto same = [fd](const Registration& r) { return r.descriptor.fd == fd; };
        // A descriptor two sources watch (the signals: the line's and the stop requests') is
        // registered once, for what both ask.
        if (std::find_if(wanted.begin(), wanted.begin() + i, same) != wanted.begin() + i)
            continue;
        epoll_event watch{};
        // Starts at i, since no earlier registration has this descriptor. If one source asks for
        // Input and another for Trouble, the descriptor is added with EPOLLIN.
        for (std::size_t k = i; k < count; ++k) {
            if (same(wanted[k])) watch.events |= EpollEvents(wanted[k].descriptor.watch);
        }
        watch.data.fd = fd;
        if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &watch) != 0) {
            epoll_.Reset();
            return false;
        }
    }
    return true;
}

std::optional<int> WaitSet::Wait(std::span<Waitable* const> sources, int timeoutMs,
                                 std::span<Finding> findings) {
    Registrations wanted{};
    const std::size_t count = Gather(sources, wanted);
    const bool same = count == count_ && std::equal(wanted.begin(), wanted.begin() + count,
                                                    registered_.begin());
    if (!same || (!epoll_ && !refused_)) refused_ = !Build(wanted, count);
    if (refused_) return std::nullopt;

    std::array<epoll_event, kMaxSources * kMaxWatched> events{};
    // epoll_wait rejects a maximum of 0, so count + 1 lets a wait without descriptors still serve
    // as a timed sleep.
    const int ready = ::epoll_wait(epoll_.Get(), events.data(), static_cast<int>(count + 1),
                                   timeoutMs);
    std::array<std::uint32_t, kMaxSources * kMaxWatched> found{};
    for (int e = 0; e < ready; ++e) {
        for (std::size_t i = 0; i < count; ++i) {
            // No break here: a descriptor shared by two sources marks the registrations of both.
            if (registered_[i].descriptor.fd == events[e].data.fd) found[i] = events[e].events;
        }
    }
    for (std::size_t s = 0; s < sources.size() && s < findings.size(); ++s) findings[s] = {};
    for (std::size_t i = 0; i < count; ++i) {
        // The index is not checked against findings, so the caller passes at least as many
        // findings as sources.
        Finding& finding = findings[registered_[i].sourceIndex];
        if (!finding.watched) finding = {true, true, false};
        if (found[i] == 0) continue;
        finding.nothing = false;
        // An exact comparison: EPOLLIN together with EPOLLHUP is not only input. A source's first
        // descriptor comes before its others, so a later one that is ready clears the flag for
        // good.
        finding.onlyInput = registered_[i].first && found[i] == EPOLLIN;
        if (!registered_[i].first) finding.onlyInput = false;
    }
    return ready < 0 ? -1 : ready;
}

}  // namespace platform::posix
