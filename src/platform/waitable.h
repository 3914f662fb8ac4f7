#pragma once
// Something the door can wait on for input: the caller's line or the sysop's keyboard.

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// How often a source whose state can change without a poll event is looked at: once a second.
inline constexpr int kPolledLookMs = 1000;

// The shorter of two look intervals, where 0 is none.
constexpr int ShorterLook(int a, int b) {
    return a == 0 || (b != 0 && b < a) ? b : a;
}

// What a wait watches one descriptor for.
enum class WatchFor : std::uint8_t {
    Input,           // readable, hung up or in error
    InputOrPeerEnd,  // the same, and a socket's peer having shut down its writing
    Trouble,         // hung up or in error only: a descriptor the door writes to
};

struct WatchedDescriptor {
    int fd = -1;
    WatchFor watch = WatchFor::Input;
    friend bool operator==(const WatchedDescriptor&, const WatchedDescriptor&) = default;
};

// The most descriptors one source has a wait watch.
inline constexpr std::size_t kMaxWatched = 3;

class Waitable {
  public:
    virtual ~Waitable() = default;

    // True when input is already buffered in user space, so a wait would return at once.
    virtual bool InputBuffered() const = 0;

    // The descriptor to poll for input, or -1 when there is none (closed port, headless
    // console, fakes).
    virtual int PollDescriptor() const = 0;

    // A wait that watched this source found nothing on it when it ended (no input, no
    // hang-up). The source may take that as its next look for input, instead of looking again
    // right away: whatever comes later wakes the next wait at once.
    virtual void NoteQuiet() {}

    // A wait that watched this source found input on it and nothing else (no hang-up, no
    // error). The source may take that as its next look for a hang-up.
    virtual void NoteReadable() {}

    // The plain descriptors behind PollDescriptor(), for a wait that keeps what it watches
    // registered from one wait to the next (an epoll set), where a source's own set inside it
    // would be looked through at every wake-up; the first is the one input comes on. By
    // default PollDescriptor() alone. Returns how many it wrote.
    virtual std::size_t Watched(std::span<WatchedDescriptor, kMaxWatched> out) const {
        const int fd = PollDescriptor();
        if (fd < 0) return 0;
        out[0] = {fd, WatchFor::Input};
        return 1;
    }

    // Changes whenever a descriptor Watched() names is closed and another opened in its place,
    // which may be given the old one's number: a wait that kept the old registered registers
    // the new. A source whose descriptors live as long as it does keeps 0.
    virtual std::uint64_t WatchedGeneration() const { return 0; }

    // How long a wait may leave this source unlooked at, in milliseconds; 0 when its
    // descriptor's events tell everything that can happen to it. A source whose state changes
    // without waking a poll (a modem's DCD, read by TIOCMGET, drops with no event while CLOCAL
    // is set) gives kPolledLookMs: every wait on it ends by then, so that the next look finds
    // the change.
    virtual int LookIntervalMs() const { return 0; }
};

}  // namespace platform
