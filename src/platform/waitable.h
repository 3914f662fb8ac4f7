#pragma once
// Something the door can wait on for input: the caller's line or the sysop's keyboard.

namespace platform {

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
};

}  // namespace platform
