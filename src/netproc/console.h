#pragma once
// The run's progress lines. tansy is a batch program that the sysop's mail event starts, so
// its console is usually a log file: colours (PC palette numbers) and screen clears become
// ANSI sequences only on a terminal, and a log gets plain lines.

#include <ostream>
#include <string>
#include <string_view>

namespace tansy {

// Foreground 0-15 (16 added means blinking) on background 0-7.
struct Colour {
    int fg = 7;
    int bg = 0;
};

class Console {
  public:
    virtual ~Console() = default;
    virtual void ClearScreen() = 0;
    virtual void Line(std::string_view text, Colour colour) = 0;
};

enum class ConsoleMode { kPlain, kAnsi };

// Writes lines to a stream, flushed one by one so that a log is complete up to an error.
class StreamConsole final : public Console {
  public:
    StreamConsole(std::ostream& out, ConsoleMode mode) : out_(out), mode_(mode) {}
    void ClearScreen() override;
    void Line(std::string_view text, Colour colour) override;

  private:
    std::ostream& out_;
    ConsoleMode mode_;
};

// The SGR sequence that selects colour.
std::string AnsiColour(Colour colour);

}  // namespace tansy
