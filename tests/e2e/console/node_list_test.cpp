// Several nodes at once: salvia-console lists them and the sysop picks one; a newer door on a
// node that runs already takes the node's console over; two boards of one user, each with its
// own node 1, keep apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/console/console_fixture.h"
#include "platform/posix/run_folder.h"

namespace {

using namespace std::chrono_literals;

// A listed row as it reads in the caller's first minute: a test that crosses a minute's
// boundary sees 1 minute on and 59 left, which is as right.
std::string InFirstMinute(const std::string& row) {
    static const std::regex kMinute(" [01] min    (59|60)  ");
    return std::regex_replace(row, kMinute, " 0 min    60  ");
}

struct Node {
    std::unique_ptr<e2e::TempDir> top;
    std::filesystem::path dir;  // the door directory, in top
    std::unique_ptr<e2e::Process> door;
};

class NodeList : public testing::Test {
  protected:
    // A door for name on node, publishing in the shared run folder.
    Node& Start(int node, const std::string& name) {
        return StartIn(".", node, name, "RUN_DIR=" + Run().string() + "\r\n");
    }

    // A door for name on node in a door directory of its own at where in a new folder,
    // publishing where settings say.
    Node& StartIn(const std::filesystem::path& where, int node, const std::string& name,
                  const std::string& settings) {
        Node& n = nodes.emplace_back();
        n.top = std::make_unique<e2e::TempDir>();
        n.dir = (n.top->Path() / where).lexically_normal();
        std::filesystem::create_directories(n.dir);
        e2e::PrepareDoorDirectory(n.dir);
        e2e::WriteFile(n.dir / "DOOR.SYS", e2e::DoorSysOnNode(node, name));
        e2e::WriteDoorConfig(n.dir, "DOOR.SYS", settings);
        n.door = std::make_unique<e2e::Process>(
            e2e::ProcessOptions{.argv = {e2e::ProgramPath("salvia"), "door.cfg", "/fd"},
                                .environment = UsersRuntime(),
                                .workingDirectory = n.dir,
                                .console = {.encoding = e2e::Encoding::Cp437}});
        return n;
    }

    // salvia-console with arguments, as the same user.
    e2e::Process Console(std::vector<std::string> arguments, e2e::Size size = {25, 80}) {
        arguments.insert(arguments.begin(), e2e::ProgramPath("salvia-console"));
        return e2e::Process(
            {.argv = arguments, .environment = UsersRuntime(), .console = {.size = size}});
    }

    // Every program of the test is one user's, with that user's one runtime folder.
    std::map<std::string, std::optional<std::string>> UsersRuntime() const {
        return {{"XDG_RUNTIME_DIR", shared.Path().string()}};
    }

    std::filesystem::path Run() const { return shared / "run"; }

    e2e::TempDir shared;
    std::deque<Node> nodes;  // references to its nodes stay good as it grows
};

TEST_F(NodeList, ThreeRunningNodesAreListedAndOneIsPicked) {
    Node& first = Start(1, "JOHN SMITH");
    Node& second = Start(2, "MARY ANN SMITH");
    Node& third = Start(3, "ZOE PARK");
    // The first node at the disclaimer's prompt: its whole screen read, as a caller's terminal
    // reads it (a door whose line is not read waits for its reader, and answers no list then).
    ASSERT_TRUE(first.door->WaitForText("Press (ENTER) to Continue"));
    ASSERT_TRUE(e2e::WalkToTheMenu(*second.door));
    ASSERT_TRUE(e2e::WalkToTheMenu(*third.door));
    third.door->Send("a");
    ASSERT_TRUE(third.door->WaitForText("Enter Symptom #1"));

    e2e::Process list(
        {.argv = {e2e::ProgramPath("salvia-console"), "--run-dir", Run().string(), "--list"}});
    EXPECT_EQ(list.WaitExit(), e2e::Exited(0));
    const std::string heading =
        "Board         Node      Caller                Time on  Left  Doing";
    EXPECT_EQ(list.Screen().Row(1), heading);
    EXPECT_EQ(InFirstMinute(list.Screen().Row(2)),
              "run           1         JOHN SMITH              0 min    60  Logging on");
    EXPECT_EQ(InFirstMinute(list.Screen().Row(3)),
              "run           2         MARY ANN SMITH          0 min    60  Main menu");
    EXPECT_EQ(InFirstMinute(list.Screen().Row(4)),
              "run           3         ZOE PARK                0 min    60  Diagnosis");
    EXPECT_EQ(list.Screen().Row(5), "");

    // The picker: the second node, chosen with the arrow key.
    e2e::Process picker({.argv = {e2e::ProgramPath("salvia-console"), "--run-dir", Run().string()},
                         .console = {.size = {26, 80}}});
    ASSERT_TRUE(picker.WaitForText("3         ZOE PARK"));
    EXPECT_EQ(picker.Screen().Row(3), " " + heading);
    picker.SendKey(e2e::Key::Down);
    ASSERT_TRUE(
        picker.WaitFor([](const e2e::Terminal& t) { return t.At(6, 16).Attribute() == 0x70; },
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
}

// The host forgot the door on node 2 and gave the node to the next caller: the newer door
// takes the node's console, the older goes on under a name of its own, its viewer told.
TEST_F(NodeList, ANewerDoorTakesItsNodeOverAndTheOlderStaysAttachable) {
    Node& older = Start(2, "MARY ANN SMITH");
    ASSERT_TRUE(e2e::WalkToTheMenu(*older.door));
    e2e::Process oldViewer = Console({"--run-dir", Run().string(), "2"}, {26, 80});
    ASSERT_TRUE(oldViewer.WaitForText("Node 2: MARY ANN SMITH, Main menu"));

    Node& newer = Start(2, "ZOE PARK");
    ASSERT_TRUE(e2e::WalkToTheMenu(*newer.door));
    const std::string olderName = "2-" + std::to_string(older.door->Pid());
    ASSERT_TRUE(
        oldViewer.WaitForText("Node 2: A newer door has node 2; this one is now " + olderName));
    EXPECT_FALSE(std::filesystem::exists(newer.dir / "PORTICO.ERR"));

    e2e::Process list = Console({"--run-dir", Run().string(), "--list"});
    EXPECT_EQ(list.WaitExit(), e2e::Exited(0));
    EXPECT_EQ(InFirstMinute(list.Screen().Row(2)),
              "run           2         ZOE PARK                0 min    60  Main menu");
    EXPECT_EQ(InFirstMinute(list.Screen().Row(3)),
              "run           " + olderName + std::string(10 - olderName.size(), ' ') +
                  "MARY ANN SMITH          0 min    60  Main menu");
    EXPECT_EQ(list.Screen().Row(4), "");

    // The node's number reaches the newer door; the older one is reached by its own name.
    e2e::Process viewer = Console({"--run-dir", Run().string(), "2"}, {26, 80});
    ASSERT_TRUE(viewer.WaitForText("Node 2: ZOE PARK, Main menu"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(viewer, Run() / "node2.sock"));
    e2e::Process again = Console({"--run-dir", Run().string(), olderName}, {26, 80});
    ASSERT_TRUE(again.WaitForText("Node 2: A newer door has node 2"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(again, Run() / ("node" + olderName + ".sock")));

    // Each door takes its own socket away when it ends, under whichever name it has.
    older.door->Send("q");
    EXPECT_EQ(older.door->WaitExit(), e2e::Exited(0));
    EXPECT_FALSE(std::filesystem::exists(Run() / ("node" + olderName + ".sock")));
    EXPECT_TRUE(std::filesystem::exists(Run() / "node2.sock"));
    newer.door->Send("q");
    EXPECT_EQ(newer.door->WaitExit(), e2e::Exited(0));
    EXPECT_FALSE(std::filesystem::exists(Run() / "node2.sock"));
}

// Two boards of one user, each with a node 1, in the user's one runtime folder: the boards'
// directories have the same name, so the folders' names tell them apart.
TEST_F(NodeList, TwoBoardsOfOneUserEachHaveANodeOne) {
    Node& first = StartIn("bbs", 1, "JOHN SMITH", "");
    Node& second = StartIn("bbs", 1, "ZOE PARK", "");
    const std::filesystem::path firstDir = first.dir;
    const std::filesystem::path secondDir = second.dir;
    ASSERT_TRUE(e2e::WalkToTheMenu(*first.door));
    ASSERT_TRUE(e2e::WalkToTheMenu(*second.door));

    const std::string firstBoard = platform::posix::BoardFolderName(firstDir);
    const std::string secondBoard = platform::posix::BoardFolderName(secondDir);
    ASSERT_NE(firstBoard, secondBoard);
    const std::filesystem::path boards = shared / "salvia";
    EXPECT_TRUE(std::filesystem::exists(boards / firstBoard / "node1.sock"));
    EXPECT_TRUE(std::filesystem::exists(boards / secondBoard / "node1.sock"));

    e2e::Process list = Console({"--list"});
    EXPECT_EQ(list.WaitExit(), e2e::Exited(0));
    const auto [one, two] = std::minmax(firstBoard, secondBoard);
    const std::string firstRow = one == firstBoard ? "JOHN SMITH    " : "ZOE PARK      ";
    const std::string secondRow = one == firstBoard ? "ZOE PARK      " : "JOHN SMITH    ";
    EXPECT_EQ(InFirstMinute(list.Screen().Row(2)),
              one.substr(0, 12) + "  1         " + firstRow + "          0 min    60  Main menu");
    EXPECT_EQ(InFirstMinute(list.Screen().Row(3)),
              two.substr(0, 12) + "  1         " + secondRow + "          0 min    60  Main menu");

    // Node 1 alone is not enough; with the board's folder it is.
    e2e::Process which = Console({"1"});
    EXPECT_EQ(which.WaitExit(), e2e::Exited(1));
    EXPECT_TRUE(which.WaitForText("node 1 runs on more than one board"));
    e2e::Process toFirst = Console({firstBoard, "1"}, {26, 80});
    ASSERT_TRUE(toFirst.WaitForText("Node 1: JOHN SMITH, Main menu"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(toFirst, boards / firstBoard / "node1.sock"));
    e2e::Process toSecond = Console({secondBoard, "1"}, {26, 80});
    ASSERT_TRUE(toSecond.WaitForText("Node 1: ZOE PARK, Main menu"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(toSecond, boards / secondBoard / "node1.sock"));

    // Once one board is gone, node 1 alone names the other.
    first.door->Send("q");
    EXPECT_EQ(first.door->WaitExit(), e2e::Exited(0));
    e2e::Process alone = Console({"1"}, {26, 80});
    ASSERT_TRUE(alone.WaitForText("Node 1: ZOE PARK, Main menu"));
}

}  // namespace
