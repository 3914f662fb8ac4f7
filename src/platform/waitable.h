#pragma once
// Something the door can wait on for input: the caller's line or the sysop's keyboard.

namespace platform {

// How often a source whose state can change without a poll event is looked at: once a second.
inline constexpr int kPolledLookMs = 1000;

// The shorter of two look intervals, where 0 is none.
constexpr int ShorterLook(int a, int b) {
    return a == 0 || (b != 0 && b < a) ? b : a;
}

class Waitable {
  public:
    virtual ~Waitable() = default;

    // True when input is already buffered in user space, so a wait would return at once.
    virtual bool InputBuffered() const = 0;

    // The descriptor to poll for input, or -1 when there is none (closed port, headless
    // console, fakes).
    virtual int PollDescriptor() const = 0;

    // A wait that polled PollDescriptor() found nothing on it when it ended (no input, no
    // hang-up). The source may take that as its next look for input, instead of looking again
    // right away: whatever comes later wakes the next wait at once.
    virtual void NoteQuiet() {}

    // A wait that polled PollDescriptor() found input on it and nothing else (no hang-up, no
    // error). The source may take that as its next look for a hang-up.
    virtual void NoteReadable() {}

    // How long a wait may leave this source unlooked at, in milliseconds; 0 when its
    // descriptor's events tell everything that can happen to it. A source whose state changes
    // without waking a poll (a modem's DCD, read by TIOCMGET, drops with no event while CLOCAL
    // is set) gives kPolledLookMs: every wait on it ends by then, so that the next look finds
    // the change.
    virtual int LookIntervalMs() const { return 0; }
};

}  // namespace platform
