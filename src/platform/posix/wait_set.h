#pragma once
// The door's waits on one epoll set that outlives them. A door at a prompt waits again and
// again on the same sources (the caller's line, the sysop's keyboards, the signals); poll()
// would register every descriptor with the kernel at each wait and take it off again, and look
// through the sources' own epoll sets each time. Here the sources' plain descriptors
// (Waitable::Watched) stay registered while the waits keep to the same sources, so a wait is
// one epoll_wait; a wait on other sources, or on a source whose descriptors changed, builds the
// set anew.
//
// A descriptor epoll refuses (a regular file) cannot be watched this way: Wait says so, and the
// caller polls instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/descriptor.h"
#include "platform/waitable.h"

namespace platform::posix {

class WaitSet {
  public:
    // The most sources one wait watches.
    static constexpr std::size_t kMaxSources = 8;

    // What one wait found, a bit a source (bit i for sources[i]).
    struct Findings {
        std::uint8_t watched = 0;    // it has a descriptor to watch
        std::uint8_t ready = 0;      // one of its descriptors was ready
        std::uint8_t onlyInput = 0;  // input on its first descriptor, nothing else on any
    };

    WaitSet() = default;
    WaitSet(const WaitSet&) = delete;
    WaitSet& operator=(const WaitSet&) = delete;

    // Waits at most timeoutMs for a descriptor of the sources (at most kMaxSources) to be
    // ready, and tells what was found. Returns how many descriptors were ready (0 when the time
    // ran out, -1 when a signal a handler catches interrupted the wait), or nothing when these
    // sources cannot be watched by an epoll set, and nothing was waited for.
    std::optional<int> Wait(std::span<Waitable* const> sources, int timeoutMs, Findings& findings);

  private:
    struct Watching {
        const Waitable* source = nullptr;
        WatchList list;
        friend bool operator==(const Watching&, const Watching&) = default;
    };

    // Makes the epoll set watch what watching_ holds; false when the kernel refuses it.
    bool Build();

    Descriptor epoll_;
    std::array<Watching, kMaxSources> watching_{};
    std::size_t count_ = 0;
    std::uint8_t watched_ = 0;  // Findings::watched of the sources registered
    bool built_ = false;
    bool refused_ = false;  // the registered sources cannot be watched by epoll
};

}  // namespace platform::posix
