#pragma once
// The bytes a view writes for its terminal, carried there without ever waiting for it.
//
// ncurses writes to a descriptor of its own and, should a write not go through at once, tries
// again until it does: on a terminal that has stopped reading (a sysop's terminal held by
// Ctrl-S, a stalled ssh session, a pty whose far end nobody reads) it would hold the door up
// forever, the caller and the end of the visit with it. So ncurses is given a pipe instead
// (Stream()); Forward() moves what it wrote there on to the terminal as far as the terminal
// takes it now, through an open file description of the terminal's own that never blocks
// (the terminal reopened by name, so that the one the door shares with its parent shell keeps
// its flags). What the terminal does not take waits here, in order; while anything waits the
// view draws nothing new (Behind()), so what waits is never more than one screen's worth, and
// the screen drawn next is the latest.
//
// A terminal that cannot be reopened by name is written through the descriptor given, as
// before: a write may then wait.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace platform::posix {

class TerminalOutput {
  public:
    // For the terminal open on terminalFd, which stays the caller's. Throws std::system_error
    // when no pipe can be made.
    explicit TerminalOutput(int terminalFd);
    ~TerminalOutput();
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    // Where ncurses writes.
    std::FILE* Stream() const { return stream_; }
    // The terminal: for its size, its modes and the sysop's shell.
    int TerminalDescriptor() const { return terminal_.Get(); }

    // Moves what was written on to the terminal, as far as it takes it without waiting.
    void Forward();
    // Sends bytes of the view's own after what ncurses has written and was forwarded, as far
    // as the terminal takes them without waiting; the rest waits in order.
    void Send(std::string_view bytes);
    // True while bytes wait for the terminal.
    bool Behind() const { return !waiting_.empty(); }
    // True once the terminal has refused a write for good (hung up).
    bool Gone() const { return gone_; }
    // Forwards, waiting up to timeoutMs for the terminal to take what waits: before the
    // terminal is handed to another program, which must find it in a known state.
    void Drain(int timeoutMs);

  private:
    void TakeFromPipe();
    void WriteWaiting();

    Descriptor terminal_;  // the descriptor given, copied
    Descriptor writer_;    // the terminal's own description, non-blocking; none when it
                           // could not be reopened
    Descriptor pipe_;      // the read end of ncurses' pipe
    std::FILE* stream_ = nullptr;
    std::string waiting_;
    // What one read of the pipe takes: a key's update is some tens of bytes, a whole screen
    // some kilobytes. Kept from read to read and never cleared, so that only the pages a read
    // fills are touched.
    static constexpr std::size_t kBlockSize = 16 * 1024;
    std::unique_ptr<char[]> block_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
    bool gone_ = false;
};

}  // namespace platform::posix
