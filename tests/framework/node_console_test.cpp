// The console a sysop attaches to: published under the session's node, with a status that
// follows the visit, and a terminal that goes away ending only a LOCAL session.

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/door_fixture.h"
#include "text/lines.h"

namespace {

using fakes::Caller;

// Runs a door on the fake machine and checks what its console publishes and what lands in the
// error log. Time is the machine's virtual clock, so minutes pass without any waiting.
class NodeConsoleTest : public fakes::DoorTest {
  protected:
    // A log that does not exist reads as no lines, which lets a test state that nothing was
    // logged. The failures checked below take two lines each: the error number, then an indented
    // detail.
    std::vector<std::string> ErrorLog() const {
        const std::filesystem::path log = machine.directory.Path() / "PORTICO.ERR";
        if (!std::filesystem::exists(log)) return {};
        return text::SplitLines(platform::ReadWholeFile(log));
    }

    // A remote DOOR.SYS caller on node 3.
    void StartRemote() {
        // The fixture's session is wiped first, so the caller, node and minutes checked afterwards
        // come from the drop file.
        door.Session() = {};
        std::vector<std::string> lines(52, "");
        lines[0] = "COM2:";
        lines[1] = "14400";
        lines[3] = "3";
        lines[9] = "MARY ANN SMITH";
        lines[18] = "60";
        lines[19] = "GR";
        std::string bytes;
        for (const std::string& line : lines)
            bytes += line + "\r\n";
        machine.directory.Write("DOOR.SYS", bytes);
        machine.directory.Write("door.cfg", "DOOR.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n\r\n\r\n");
        door.StartSession(fakes::LoadStartUp(machine, door, "door.cfg"));
    }

    // Runs GetInput until the session ends; the virtual milliseconds it took.
    std::int64_t MillisecondsUntilTheEnd() {
        // The loop has no exit of its own: it ends when GetInput throws ProgramEnd, and any other
        // exception goes on to the test. A session that does not end would keep it running.
        const std::int64_t start = machine.clock.SteadyMs();
        try {
            for (;;)
                door.GetInput({});
        } catch (const portico::ProgramEnd&) {
        }
        return machine.clock.SteadyMs() - start;
    }
};

TEST_F(NodeConsoleTest, TheConsoleIsPublishedUnderTheSessionsNode) {
    StartRemote();
    EXPECT_EQ(machine.console.PublishedNode(), 3);
    door.SetActivity("Main menu");
    const platform::NodeStatus& status = machine.console.Status();
    EXPECT_EQ(status.node, 3);
    EXPECT_EQ(status.caller, "MARY ANN SMITH");
    EXPECT_EQ(status.activity, "Main menu");
    EXPECT_EQ(status.minutesLeft, 60);
    // Seven of the 60 minutes pass, leaving 53. The published figures are read only after
    // UpdateStatus has had the chance to renew them.
    machine.clock.Advance(7 * 60'000);
    door.UpdateStatus();
    EXPECT_EQ(machine.console.Status().minutesOn, 7);
    EXPECT_EQ(machine.console.Status().minutesLeft, 53);

    door.Session() = {};
    door.StartSession(fakes::LoadStartUp(machine, door, "local"));
    EXPECT_EQ(machine.console.PublishedNode(), 1);
}

TEST_F(NodeConsoleTest, AConsoleThatCannotBePublishedIsLoggedAndTheVisitGoesOn) {
    // The failure has to be arranged before StartRemote, because the console is published while
    // the session starts.
    machine.console.FailPublish(
        "console socket /run/salvia/node3.sock: a running door publishes "
        "node 3 already");
    StartRemote();
    EXPECT_EQ(door.Session().userName, "MARY ANN SMITH");
    const auto log = ErrorLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("Portico: ERROR #  58  in Line 0  ON ")) << log[0];
    EXPECT_EQ(log[1],
              "  console socket /run/salvia/node3.sock: a running door publishes node 3 already: "
              "Address already in use; the console cannot be attached to");
}

TEST_F(NodeConsoleTest, ALocalSessionEndsWithinASecondOfItsTerminalGoing) {
    door.Session() = {};
    door.StartSession(fakes::LoadStartUp(machine, door, "local"));
    // The terminal goes after 5,000 virtual milliseconds; the bound of 6,000 leaves the door one
    // second to notice it and end.
    machine.keys.HangUpAt(machine.clock.SteadyMs() + 5'000, "end of file");
    EXPECT_LE(MillisecondsUntilTheEnd(), 6'000);
    EXPECT_NE(Screen().Text().find("Returning you to DOS"), std::string::npos);  // as F8 ends it
    EXPECT_TRUE(ErrorLog().empty());
}

TEST_F(NodeConsoleTest, ACallersVisitGoesOnWithoutAConsoleThatWentAway) {
    // The terminal goes at two seconds and the caller types at four, so a single GetInput has to
    // outlive the loss to return the text.
    machine.keys.HangUpAt(machine.clock.SteadyMs() + 2'000, "Input/output error");
    machine.port.ReceiveAt(machine.clock.SteadyMs() + 4'000, "abc\r");
    EXPECT_EQ(door.GetInput({.maxLength = 10}), "abc");
    door.GetInput({.maxLength = 10, .timeoutSeconds = 3});  // and noticed only once
    const auto log = ErrorLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("Portico: ERROR #  57  in Line 0  ON ")) << log[0];
    const std::string what =
        "the console's terminal went away (Input/output error); the visit goes on without it";
    EXPECT_EQ(log[1], "  " + what);
    EXPECT_EQ(machine.console.Status().notice, what);
}

TEST_F(NodeConsoleTest, TheChatAndTheShellShowInTheStatus) {
    door.SetActivity("Diagnosis");
    std::vector<std::string> seen;
    // The hook runs while the shell does, so it catches the activity shown during it; afterwards
    // the status must be back at what SetActivity gave.
    machine.shell.OnRun([&] { seen.push_back(machine.console.Status().activity); });
    machine.keys.Press(platform::ExtendedKey(platform::scan::kF5));
    machine.keys.PressAt(machine.clock.SteadyMs() + 1'000, "\r");
    machine.keys.PressAt(machine.clock.SteadyMs() + 2'000, "\r");
    door.GetInput({.maxLength = 10});
    EXPECT_EQ(seen, std::vector<std::string>{"Sysop shell"});
    EXPECT_EQ(machine.console.Status().activity, "Diagnosis");
}

}  // namespace
