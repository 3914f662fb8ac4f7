// Names of the files that travel: valid DOS names for every address, never one name for two
// files of the network, and a counter that outlives runs and comes round harmlessly.
#include "netproc/travel_names.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <vector>

#include "board.h"
#include "netproc/names.h"

namespace {
namespace fs = std::filesystem;
using tansy_testing::Board;
using tansy_testing::kOneBoard;
using tansy_testing::kTwoBoards;
using tansy_testing::MakeRecord;
using Lines = std::vector<std::string>;

TEST(TravelNameTest, EveryAddressGivesAnEightThreeName) {
    struct Case {
        const char* name;
        tansy::Address address;
        bool exact;
    };
    const Case cases[] = {
        {"the first exact address", {1, 1, 0, 0}, true},
        {"a common node", {2, 250, 1, 0}, true},
        {"the last exact address", {8, 4096, 1023, 0}, true},
        {"a node past the exact range", {8, 4096, 1024, 0}, false},
        {"a net past the exact range", {1, 4097, 0, 0}, false},
        {"zone 9", {9, 1, 0, 0}, false},
        {"a point", {2, 250, 1, 1}, false},
        {"the highest point of the first node", {1, 1, 0, 32767}, false},
        {"every part at its highest", {32767, 32767, 32767, 32767}, false},
    };
    const std::regex form("[0-9A-Z]{8}\\.SLV");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t code = tansy::BoardCode(c.address);
        EXPECT_EQ(code < tansy::kExactCodes, c.exact) << code;
        EXPECT_LT(code, tansy::kBoardCodes);
        for (const std::uint32_t count : {0u, 1u, tansy::kCounterCycle - 1}) {
            const std::string name = tansy::TravelName(code, count, ".SLV");
            EXPECT_TRUE(std::regex_match(name, form)) << name;
            EXPECT_TRUE(tansy::IsPlainDosName(name, ".SLV")) << name;
        }
        // The counter comes round to the first name.
        EXPECT_EQ(tansy::TravelName(code, tansy::kCounterCycle, ".SLV"),
                  tansy::TravelName(code, 0, ".SLV"));
    }
}

TEST(TravelNameTest, NoTwoExactAddressesShareACode) {
    std::vector<bool> seen(tansy::kExactCodes);
    std::size_t clashes = 0;
    for (std::int16_t zone = 1; zone <= 8; ++zone) {
        for (std::int16_t net = 1; net <= 4096; ++net) {
            for (std::int16_t node = 0; node < 1024; ++node) {
                const std::uint32_t code = tansy::BoardCode({zone, net, node, 0});
                if (code >= tansy::kExactCodes || seen[code]) {
                    ++clashes;
                } else {
                    seen[code] = true;
                }
            }
        }
    }
    EXPECT_EQ(clashes, 0u);
}

// Hashed codes lie above the exact ones, differ between addresses that differ in one part
// only (the points of one node, one node in the zones past the exact ones), and share a code
// as seldom as 26.9 million codes let them: 4,000 addresses make 8 million pairs, which would
// share about 0.3 codes.
TEST(TravelNameTest, HashedCodesAreSpreadOverTheirRange) {
    std::vector<tansy::Address> addresses;
    for (std::int16_t point = 1; point <= 2000; ++point)
        addresses.push_back({2, 250, 1, point});
    for (std::int16_t zone = 9; zone <= 2008; ++zone)
        addresses.push_back({zone, 250, 1, 0});
    std::set<std::uint32_t> codes;
    std::uint32_t last = 0;
    for (const tansy::Address& address : addresses) {
        const std::uint32_t code = tansy::BoardCode(address);
        EXPECT_GE(code, tansy::kExactCodes);
        EXPECT_NE(code, last);
        last = code;
        codes.insert(code);
    }
    EXPECT_GE(codes.size(), addresses.size() - 2);
}

// MAIL.CFG of a board at zone:net/node.point, with the board's folders.
void WriteMailConfig(const Board& board, const std::string& address) {
    Board::Write(board.door / "MAIL.CFG", "x\r\n" + address + board.door.string() + "\r\n" +
                                              board.netmail.string() + "\r\n" +
                                              board.inbound.string() + "\r\n");
}

// Boards on one clock, working in the same second, each sending a query to two boards and
// answering a query with three replies: no name is given twice, even where the addresses
// differ in one part only.
TEST(TravelNamesTest, BoardsWorkingInTheSameSecondNeverShareAName) {
    const std::string addresses[] = {"2\r\n250\r\n1\r\n0\r\n", "2\r\n250\r\n2\r\n0\r\n",
                                     "2\r\n251\r\n1\r\n0\r\n", "1\r\n250\r\n1\r\n0\r\n",
                                     "2\r\n250\r\n1\r\n1\r\n", "2\r\n250\r\n1\r\n2\r\n"};
    std::set<std::string> names;
    std::size_t files = 0;
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        Board board;
        WriteMailConfig(board, address);
        // Two boards none of the six is (a board sends no query to itself); 2:250/3 asks.
        Board::Write(board.door / "node.dat", "2\r\n250\r\n3\r\n0\r\n2\r\n250\r\n7\r\n0\r\n");
        board.WriteRecords({MakeRecord("MEASLES"), MakeRecord("FLU"), MakeRecord("MALARIA")});
        Board::Write(board.door / "03050905.SLV", Board::Query("fever"));
        Board::Write(board.inbound / "03050905.SLV", Board::Query("", "JANE ROE", "3"));
        ASSERT_EQ(board.Run(), 0) << board.errors.str();
        const Lines spooled = board.Spooled();
        EXPECT_EQ(spooled.size(), 5u);
        files += spooled.size();
        names.insert(spooled.begin(), spooled.end());
    }
    EXPECT_EQ(names.size(), files);
}

// Queries from many boards answered in one run, after the counter file was lost while a reply
// of the board's first name still waits to be sent: every reply has a name of its own, and
// the waiting one keeps its name and bytes.
TEST(TravelNamesTest, ManyNamesInOneRunNeverCollide) {
    Board board;
    std::vector<formats::MedicalRecord> records;
    for (int i = 0; i < 150; ++i)
        records.push_back(MakeRecord("ILLNESS " + std::to_string(i)));
    board.WriteRecords(records);
    board.WriteMailConfig({"", "0", "0"});  // every match answered
    board.WriteNodeList({"6", "7", "8", "9"});
    Board::Write(board.inbound / "6.SLV", Board::Query("ILLNESS 149", "X", "6"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    const std::string waiting = Board::Sent(0, ".REP");
    const std::string first = Board::Read(board.spool / waiting);
    fs::remove(board.spool / tansy::kCounterName);

    for (const char* node : {"7", "8", "9"})
        Board::Write(board.inbound / (std::string(node) + ".SLV"), Board::Query("", "X", node));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    const Lines spooled = board.Spooled();
    EXPECT_EQ(spooled.size(), 451u);
    EXPECT_EQ(std::set<std::string>(spooled.begin(), spooled.end()).size(), spooled.size());
    EXPECT_EQ(Board::Read(board.spool / waiting), first);
    EXPECT_NE(first.find("ILLNESS 149"), std::string::npos);
    EXPECT_EQ(Board::Files(board.netmail).size(), 451u);
    const std::regex form("[0-9A-Z]{8}\\.REP");
    for (const std::string& name : spooled)
        EXPECT_TRUE(std::regex_match(name, form)) << name;
}

// The count goes on from run to run, also when the files of the last run have been sent and
// the spool folder is empty; it comes round after its last name and passes over the names
// that still wait.
TEST(TravelNamesTest, TheCounterOutlivesRunsAndComesRound) {
    Board board;
    Board::Write(board.door / "node.dat", kOneBoard);
    Board::Write(board.door / "A.SLV", Board::Query("first"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_EQ(board.Spooled(), (Lines{Board::Sent(0, ".SLV")}));
    fs::remove(board.netmail / "2.msg");  // sent

    Board::Write(board.door / "B.SLV", Board::Query("second"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_EQ(board.Spooled(), (Lines{Board::Sent(1, ".SLV")}));
    EXPECT_EQ(Board::Read(board.spool / tansy::kCounterName), "2\n");

    Board::Write(board.door / "node.dat", kTwoBoards);
    Board::Write(board.door / "C.SLV", Board::Query("third"));
    ASSERT_EQ(board.Run(), 0);
    EXPECT_EQ(board.Spooled(),
              (Lines{Board::Sent(1, ".SLV"), Board::Sent(2, ".SLV"), Board::Sent(3, ".SLV")}));
    // At the last name, with names 1 to 3 waiting: the last, then 0, then 4.
    Board::Write(board.spool / tansy::kCounterName,
                 std::to_string(tansy::kCounterCycle - 1) + "\r\n");
    Board::Write(board.door / "D.SLV", Board::Query("fourth"));
    Board::Write(board.door / "node.dat", kTwoBoards + kOneBoard);
    ASSERT_EQ(board.Run(), 0);
    EXPECT_EQ(board.Spooled(),
              (Lines{Board::Sent(0, ".SLV"), Board::Sent(1, ".SLV"), Board::Sent(2, ".SLV"),
                     Board::Sent(3, ".SLV"), Board::Sent(4, ".SLV"),
                     Board::Sent(tansy::kCounterCycle - 1, ".SLV")}));
    EXPECT_EQ(Board::Read(board.spool / tansy::kCounterName), "5\n");
}

// A counter file that holds no count (a sysop's edit, a disk fault) starts the count again,
// says so, and is written whole again by the run; a FIFO in its place holds the run up for no
// time.
TEST(TravelNamesTest, ACounterFileThatHoldsNoCountStartsAgainFromNought) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    auto write = [](std::string bytes) {
        return [bytes](const fs::path& path) { Board::Write(path, bytes); };
    };
    const Case cases[] = {
        {"empty", write("")},
        {"a word", write("seven\n")},
        {"negative", write("-1\n")},
        {"past the last name", write(std::to_string(tansy::kCounterCycle) + "\n")},
        {"two numbers", write("12 13\n")},
        {"a megabyte", write(std::string(1 << 20, '1'))},
        {"a FIFO", [](const fs::path& path) { ::mkfifo(path.c_str(), 0644); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        fs::create_directory(board.spool);
        const fs::path counter = board.spool / tansy::kCounterName;
        c.make(counter);
        Board::Write(board.door / "node.dat", kOneBoard);
        Board::Write(board.door / "A.SLV", Board::Query("x"));
        ASSERT_EQ(board.Run(), 0) << board.errors.str();
        EXPECT_TRUE(board.console.Shows(counter.string() + " holds no count"))
            << testing::PrintToString(board.console.Texts());
        EXPECT_TRUE(board.console.Shows("DONE!"));
        EXPECT_EQ(board.Spooled(), (Lines{Board::Sent(0, ".SLV")}));
        EXPECT_EQ(Board::Read(counter), "1\n");
    }
}

}  // namespace
