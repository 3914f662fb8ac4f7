// tansy on the real binary answers only the boards of node.dat, and no more than its limits:
// a query from a board outside it, or one naming this board, leaves nothing in the netmail
// folder; a blank word gets at most the first 25 records.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/e2e.h"

namespace {
namespace fs = std::filesystem;

// A record of the record file: its name, and blanks for every other field.
std::string Record(const std::string& name) {
    std::string record = name;
    record.resize(2770, ' ');
    return record;
}

std::string Query(const std::string& zone, const std::string& net, const std::string& node,
                  const std::string& word) {
    return zone + "\r\n" + net + "\r\n" + node +
           "\r\n0\r\nJANE ROE\r\nSalvia Network\r\n03-05-1995 at 14:05:09\r\n" + word + "\r\n";
}

// Board 2:250/1, whose node.dat lists 2:250/2 alone, with sixty records.
struct Board {
    Board() {
        for (const fs::path& folder : {door, netmail, inbound})
            fs::create_directory(folder);
        e2e::WriteFile(door / "MAIL.CFG", "Board\r\n2\r\n250\r\n1\r\n0\r\n" + door.string() +
                                              "\r\n" + netmail.string() + "\r\n" +
                                              inbound.string() + "\r\n");
        e2e::WriteFile(door / "node.dat", "2\r\n250\r\n2\r\n0\r\n");
        std::string records;
        for (int i = 10; i < 70; ++i)
            records += Record("ILLNESS " + std::to_string(i));
        e2e::WriteFile(door / "salvia.dat", records);
    }
    e2e::CommandResult Tansy() {
        return e2e::RunCommand({.argv = {e2e::ProgramPath("tansy")}, .workingDirectory = door});
    }
    e2e::TempDir root;
    fs::path door = root.Path() / "door";
    fs::path netmail = root.Path() / "netmail";
    fs::path inbound = root.Path() / "inbound";
};

TEST(TansyMembers, QueriesFromNoMemberLeaveNothingInTheNetmailFolder) {
    Board board;
    e2e::WriteFile(board.inbound / "A.SLV", Query("1", "100", "7", ""));  // a third board
    e2e::WriteFile(board.inbound / "B.SLV", Query("2", "250", "1", ""));  // this board
    const e2e::CommandResult run = board.Tansy();
    EXPECT_EQ(run.status, e2e::Exited(0)) << run.err;
    EXPECT_NE(run.out.find("Refused A.SLV: 1:100/7 is no board of node.dat; deleted unanswered"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Refused B.SLV: 2:250/1 is this board's own address"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(board.netmail));
    EXPECT_TRUE(fs::is_empty(board.inbound));
    for (const auto& entry : fs::directory_iterator(board.door / "tansy.out"))
        EXPECT_EQ(entry.path().filename(), "tansy.jnl");  // no reply waits to be sent
}

TEST(TansyMembers, ABlankWordFromAMemberGetsTheFirst25Records) {
    Board board;
    e2e::WriteFile(board.inbound / "A.SLV", Query("2", "250", "2", ""));
    const e2e::CommandResult run = board.Tansy();
    EXPECT_EQ(run.status, e2e::Exited(0)) << run.err;
    std::vector<std::string> illnesses;
    int messages = 0;
    for (const auto& entry : fs::directory_iterator(board.netmail)) {
        ++messages;
        const std::string message = e2e::ReadFile(entry.path());
        EXPECT_NE(message.find("\x01INTL 2:250/2 2:250/1\r\n"), std::string::npos);
        const std::string subject = message.substr(72, message.find('\0', 72) - 72);
        const std::string reply = e2e::ReadFile(subject);
        const std::size_t at = reply.find("ILLNESS: ") + 9;
        illnesses.push_back(reply.substr(at, 10));
    }
    EXPECT_EQ(messages, 25);
    std::sort(illnesses.begin(), illnesses.end());
    ASSERT_EQ(illnesses.size(), 25u);
    EXPECT_EQ(illnesses.front(), "ILLNESS 10");
    EXPECT_EQ(illnesses.back(), "ILLNESS 34");
    EXPECT_NE(run.out.find("A.SLV: 60 illnesses match; the first 25 are answered"),
              std::string::npos)
        << run.out;
}

}  // namespace
