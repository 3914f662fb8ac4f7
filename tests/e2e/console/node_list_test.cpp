// Several nodes at once: salvia-console lists them and the sysop picks one; a second door
// on a node that runs already leaves that node's console alone.

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "e2e/console/console_fixture.h"

namespace {

using namespace std::chrono_literals;

struct Node {
    std::unique_ptr<e2e::TempDir> dir = std::make_unique<e2e::TempDir>();
    std::unique_ptr<e2e::Process> door;
};

class NodeList : public testing::Test {
  protected:
    // A door for name on node, publishing in the shared run folder.
    Node& Start(int node, const std::string& name) {
        Node& n = nodes.emplace_back();
        e2e::PrepareDoorDirectory(n.dir->Path());
        e2e::WriteFile(*n.dir / "DOOR.SYS", e2e::DoorSysOnNode(node, name));
        e2e::WriteDoorConfig(n.dir->Path(), "DOOR.SYS", "RUN_DIR=" + Run().string() + "\r\n");
        n.door = std::make_unique<e2e::Process>(
            e2e::ProcessOptions{.argv = {e2e::ProgramPath("salvia"), "door.cfg", "/fd"},
                                .workingDirectory = n.dir->Path(),
                                .console = {.encoding = e2e::Encoding::Cp437}});
        return n;
    }

    std::filesystem::path Run() const { return shared / "run"; }

    e2e::TempDir shared;
    std::deque<Node> nodes;  // references to its nodes stay good as it grows
};

TEST_F(NodeList, ThreeRunningNodesAreListedAndOneIsPicked) {
    Node& first = Start(1, "JOHN SMITH");
    Node& second = Start(2, "MARY ANN SMITH");
    Node& third = Start(3, "ZOE PARK");
    ASSERT_TRUE(first.door->WaitForText("ENTERTAINMENT PURPOSES ONLY"));
    ASSERT_TRUE(e2e::WalkToTheMenu(*second.door));
    ASSERT_TRUE(e2e::WalkToTheMenu(*third.door));
    third.door->Send("a");
    ASSERT_TRUE(third.door->WaitForText("Enter Symptom #1"));

    e2e::Process list(
        {.argv = {e2e::ProgramPath("salvia-console"), "--run-dir", Run().string(), "--list"}});
    EXPECT_EQ(list.WaitExit(), e2e::Exited(0));
    const std::string heading = "Node  Caller                      Time on  Left  Doing";
    EXPECT_EQ(list.Screen().Row(1), heading);
    EXPECT_EQ(list.Screen().Row(2), "   1  JOHN SMITH                    0 min    60  Logging on");
    EXPECT_EQ(list.Screen().Row(3), "   2  MARY ANN SMITH                0 min    60  Main menu");
    EXPECT_EQ(list.Screen().Row(4), "   3  ZOE PARK                      0 min    60  Diagnosis");
    EXPECT_EQ(list.Screen().Row(5), "");

    // The picker: the second node, chosen with the arrow key.
    e2e::Process picker({.argv = {e2e::ProgramPath("salvia-console"), "--run-dir", Run().string()},
                         .console = {.size = {26, 80}}});
    ASSERT_TRUE(picker.WaitForText("3  ZOE PARK"));
    EXPECT_EQ(picker.Screen().Row(3), " " + heading);
    picker.SendKey(e2e::Key::Down);
    ASSERT_TRUE(
        picker.WaitFor([](const e2e::Terminal& t) { return t.At(6, 8).Attribute() == 0x70; },
                       "the second node chosen"));
    picker.Send("\r");
    ASSERT_TRUE(picker.WaitForText("Node 2: MARY ANN SMITH, Main menu"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(picker, Run() / "node2.sock"));
    picker.Send("\x1d");  // Ctrl-]: back to the list
    ASSERT_TRUE(picker.WaitForText("the running nodes of"));
    picker.Send("3\r");  // or by number
    ASSERT_TRUE(picker.WaitForText("Node 3: ZOE PARK, Diagnosis"));
    picker.Send("\x1d");
    ASSERT_TRUE(picker.WaitForText("the running nodes of"));
    picker.Send("q");
    EXPECT_EQ(picker.WaitExit(), e2e::Exited(0));

    // A second door on node 2 cannot take its console over; it runs for its caller all the
    // same, and its error log says why nobody can attach to it.
    Node& again = Start(2, "INTRUDER");
    ASSERT_TRUE(e2e::WalkToTheMenu(*again.door));
    const std::string log = e2e::ReadFile(*again.dir / "PORTICO.ERR");
    EXPECT_NE(log.find("\r\n  console socket " + (Run() / "node2.sock").string() +
                       ": a running door publishes node 2 already"),
              std::string::npos)
        << log;
    EXPECT_EQ(platform::posix::ListRunningNodes(Run()).at(1).status.caller, "MARY ANN SMITH");
}

}  // namespace
