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

    // What one wait found on a source.
    struct Finding {
        bool watched = false;    // it has a descriptor to watch
        bool nothing = true;     // none of its descriptors was ready
        bool onlyInput = false;  // input on its first descriptor, nothing else on any
    };

    WaitSet() = default;
    WaitSet(const WaitSet&) = delete;
    WaitSet& operator=(const WaitSet&) = delete;

    // Waits at most timeoutMs (-1: no limit) for a descriptor of the sources to be ready, and
    // tells for each source what was found. Returns how many descriptors were ready (0 when
    // the time ran out, -1 when a signal a handler catches interrupted the wait), or nothing
    // when these sources cannot be watched by an epoll set, and nothing was waited for.
    std::optional<int> Wait(std::span<Waitable* const> sources, int timeoutMs,
                            std::span<Finding> findings);

  private:
    struct Registration {
        Waitable* source = nullptr;
        std::uint64_t generation = 0;
        std::size_t sourceIndex = 0;
        bool first = false;  // the source's first descriptor, the one input comes on
        WatchedDescriptor descriptor;
        friend bool operator==(const Registration&, const Registration&) = default;
    };
    using Registrations = std::array<Registration, kMaxSources * kMaxWatched>;

    // What the sources ask to be watched, in order; returns how many.
    static std::size_t Gather(std::span<Waitable* const> sources, Registrations& into);
    // Makes the epoll set hold exactly the count registrations of wanted; false when the
    // kernel refuses one.
    bool Build(const Registrations& wanted, std::size_t count);

    Descriptor epoll_;
    Registrations registered_{};
    std::size_t count_ = 0;
    bool refused_ = false;  // the registered sources cannot be watched by epoll
};

}  // namespace platform::posix
