#pragma once
// The test's end of a terminal line: a pty master or one end of a socket, with a Terminal
// that renders whatever the program sends on it. A Process is the line of its console; a
// CallerLine is the caller's.
//
// Lines that belong to one program are linked: while a test waits on one of them, all are
// read, so a program never stalls writing to a line nobody is reading, and a wait ends as
// soon as the program does. Waits are event-driven (poll), never fixed sleeps; they report
// failure as a testing::AssertionResult that carries the screens, so a test writes
//     ASSERT_TRUE(caller.WaitForText("Main Menu"));

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/terminal.h"
#include "platform/descriptor.h"

namespace e2e {

using platform::Descriptor;

using Timeout = std::chrono::milliseconds;

// Generous, so a loaded machine or a sanitizer build never fails a test that would pass.
inline constexpr Timeout kDefaultTimeout{15'000};

// Whether the line's terminal answers queries such as the cursor position report, as an
// ANSI terminal does, or keeps silent, as a plain teletype does.
enum class Replies { Answer, Ignore };

struct LineOptions {
    Size size{};
    Encoding encoding = Encoding::Utf8;
    Replies replies = Replies::Answer;
};

enum class Transport { Tty, Socket };

// Both ends of a new line: the test's, the program's, and the device path of a pty's.
struct LineEnds {
    Descriptor near;
    Descriptor far;
    std::string devicePath;
};

LineEnds OpenPtyPair(Size size);
LineEnds OpenUnixSocketPair();
LineEnds OpenTcpSocketPair();  // over loopback; the far end is the accepted socket

class Line {
  public:
    virtual ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    const std::string& Name() const { return name_; }
    const Terminal& Screen() const { return screen_; }
    // Every byte received on the line, as it came.
    const std::string& Received() const { return received_; }
    // The pty's slave device ("/dev/pts/N"); empty for a socket.
    const std::string& DevicePath() const { return devicePath_; }

    // Writes bytes to the program, reading the linked lines meanwhile. Throws
    // std::system_error when the line is gone.
    void Send(std::string_view bytes);
    // Sends what this line's terminal sends for a key (F8, an arrow, Alt-X).
    void SendKey(Key key, unsigned modifiers = kNoModifier);
    void SendCharacter(char32_t character, unsigned modifiers);

    // Reads what this line and the linked ones hold now, without waiting.
    void Pump();

    // Waits until the screen shows the text (UTF-8) on one of its rows.
    [[nodiscard]] testing::AssertionResult WaitForText(std::string_view text,
                                                       Timeout timeout = kDefaultTimeout);
    // Waits until done(screen) holds; `what` names the condition in the failure message.
    [[nodiscard]] testing::AssertionResult WaitFor(const std::function<bool(const Terminal&)>& done,
                                                   std::string_view what,
                                                   Timeout timeout = kDefaultTimeout);
    // Waits until the far end has closed the line. Only a socket can show it: the test keeps
    // a pty's slave open so that the program can open and close the device by its path.
    [[nodiscard]] testing::AssertionResult WaitForHangUp(Timeout timeout = kDefaultTimeout);

    // Closes the test's end. A pty hangs up: its session gets SIGHUP and reads fail; a
    // socket reads as end of file at the far end.
    void HangUp();
    bool IsOpen() const { return static_cast<bool>(near_); }
    bool FarEndClosed() const { return farEndClosed_; }

    // Sets the window size: a pty tells its program (SIGWINCH); the screen follows.
    void Resize(Size size);

    // Stops reading the line (false), as a terminal held by Ctrl-S or a stalled session
    // would: what the program sends then waits in the kernel until its buffer is full, and a
    // program that waits for room waits on. Reading starts again with true.
    void SetReading(bool reading) { reading_ = reading; }

  protected:
    Line(std::string name, LineEnds&& ends, Transport transport, LineOptions options);

    // Links two lines both ways; each unlinks itself when destroyed.
    void Link(Line& other);

    // The program's end, kept by the test until the program has its own copy.
    Descriptor& FarEnd() { return far_; }
    const Descriptor& FarEnd() const { return far_; }
    Transport GetTransport() const { return transport_; }

    // A descriptor that turns readable when the program behind this line ends, or -1.
    virtual int EndDescriptor() const { return -1; }
    // Called once EndDescriptor() has turned readable; says how the program ended.
    virtual std::string NoteEnd() { return {}; }
    bool Ended() const { return end_.has_value(); }

    using Deadline = std::chrono::steady_clock::time_point;
    // Waits once for any event on the linked lines (data, room to write, a program's end)
    // until the deadline, then reads everything available.
    void PollGroup(Deadline deadline);

  private:
    std::vector<Line*> Group();
    void ReadAvailable();
    // Writes what is pending without blocking; a refusal closes the line.
    void Flush();
    std::optional<std::string> Stopped();
    testing::AssertionResult Failure(std::string_view what, std::string_view why);

    std::string name_;
    Descriptor near_;
    Descriptor far_;
    std::string devicePath_;
    Transport transport_;
    Replies replies_;
    Terminal screen_;
    std::string received_;
    std::string pending_;
    bool farEndClosed_ = false;
    bool reading_ = true;
    int writeError_ = 0;
    std::optional<std::string> end_;
    std::vector<Line*> peers_;
};

}  // namespace e2e
