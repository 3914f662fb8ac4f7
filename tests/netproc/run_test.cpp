#include "netproc/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "board.h"
#include "netproc/journal.h"
#include "netproc/netmail.h"
#include "netproc/publish.h"
#include "salvia_version.h"
#include "text/lines.h"

namespace {
namespace fs = std::filesystem;
using tansy_testing::Board;
using tansy_testing::kTwoBoards;
using tansy_testing::MakeRecord;
using Lines = std::vector<std::string>;

// Sets or clears the Sent attribute of a stored message, as the tosser does on export.
void MarkSent(const fs::path& message) {
    std::string bytes = Board::Read(message);
    // The flag is OR-ed into the byte at that offset, so the other attributes stored there stay as
    // they were.
    bytes[tansy::kAttributeOffset] |= static_cast<char>(tansy::kSentAttribute);
    Board::Write(message, bytes);
}

TEST(RunTest, EveryLineInOrderAndTheSuccessLine) {
    Board board;
    Board::Write(board.door / "node.dat", kTwoBoards);
    Board::Write(board.door / "03050905.SLV", Board::Query("fever"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_EQ(
        board.console.Texts(),
        (Lines{"Tansy v1.00 | NetWork Manager for Salvia Version " + std::string(kSalviaVersion) +
                   " Medical Door",
               "Query files out, answers back: FidoNet file-attach netmail", "",
               "Opening Mail.CFG File for information.....",
               "Checking for Incoming Tansy Replies...", "Examining NetMail *.MSG Message Path....",
               "Searching " + board.door.string() + " for *.SLV...", "03050905.SLV",
               "Writing NetMsg # 2", "Sending " + Board::Sent(0, ".SLV") + " 2:250/2.0",
               "Writing NetMsg # 3", "Sending " + Board::Sent(1, ".SLV") + " 2:250/3.0",
               "Examining NetMail *.MSG Message Path....",
               "Searching " + board.inbound.string() + " for *.SLV...",
               "DONE! No Errors Detected"}));
    const auto& lines = board.console.lines;
    EXPECT_EQ(lines.front().colour.fg, 8);
    EXPECT_EQ(lines.front().colour.bg, 7);
    EXPECT_EQ(lines.back().colour.fg, 28);
    EXPECT_EQ(lines.back().colour.bg, 6);
    EXPECT_TRUE(board.errors.str().empty());
    EXPECT_TRUE(board.systemLog.Entries().empty());
}

TEST(RunTest, AFailingOperationEndsTheRunWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(Board&)> arrange;
        std::string message;  // part of what stderr shows
    };
    const Case cases[] = {
        {"no MAIL.CFG", [](Board& b) { fs::remove(b.door / "MAIL.CFG"); },
         "MAIL.CFG: No such file or directory"},
        {"short MAIL.CFG", [](Board& b) { Board::Write(b.door / "MAIL.CFG", "x\r\n2\r\n"); },
         "has 2 lines; it needs 8"},
        {"no node list for a waiting query",
         [](Board& b) { Board::Write(b.door / "A.SLV", Board::Query("x")); },
         "node.dat: No such file or directory"},
        {"no netmail folder",
         [](Board& b) {
             Board::Write(b.door / "node.dat", kTwoBoards);
             Board::Write(b.door / "A.SLV", Board::Query("x"));
             fs::remove(b.netmail);
         },
         "netmail (line 7 of MAIL.CFG) does not exist"},
        {"no record file for an arrived query",
         [](Board& b) { Board::Write(b.inbound / "A.SLV", Board::Query("x")); },
         "salvia.dat, which the queries in the inbound need"},
        {"spool folder too long for a subject",
         [](Board& b) { b.WriteMailConfig({"/" + std::string(58, 's')}); }, "may have at most 58"},
        {"spool folder with a blank", [](Board& b) { b.WriteMailConfig({"/tmp/my spool"}); },
         "holds a blank or a comma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        c.arrange(board);
        EXPECT_EQ(board.Run(), 1);
        EXPECT_NE(board.errors.str().find(c.message), std::string::npos) << board.errors.str();
        EXPECT_TRUE(board.errors.str().starts_with("tansy: "));
        // The same words in the machine's log, once.
        EXPECT_EQ(board.systemLog.Entries(), std::vector<std::string>{board.errors.str().substr(
                                                 7, board.errors.str().size() - 8)});
        EXPECT_FALSE(board.console.Shows("DONE!"));
    }
}

TEST(RunTest, NothingIsLostWhenTheRunEndsOnAnError) {
    // The node list is read, and the record file found, before any file is moved or deleted.
    Board board;
    Board::Write(board.door / "A.SLV", Board::Query("x"));
    Board::Write(board.inbound / "B.SLV", Board::Query("x"));
    // There is no node.dat yet, so the run stops with both queries still where they were.
    EXPECT_EQ(board.Run(), 1);
    EXPECT_EQ(Board::Files(board.door), (Lines{"A.SLV", "MAIL.CFG"}));
    // An empty node list is valid, so this run gets past the sending step and stops at the missing
    // record file instead.
    Board::Write(board.door / "node.dat", "");
    EXPECT_EQ(board.Run(), 1);  // no salvia.dat
    EXPECT_EQ(Board::Files(board.inbound), (Lines{"B.SLV"}));
}

TEST(RunTest, QueriesAreSpooledThenSentAndNeverSentTwice) {
    Board board;
    Board::Write(board.door / "node.dat", kTwoBoards);
    Board::Write(board.door / "03050905.SLV", Board::Query("fever"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    // A copy per board waits in the spool folder under a name of its own (the tosser sends
    // one file of a name once); each message attaches its copy by its absolute path.
    const std::string first = Board::Sent(0, ".SLV");
    const std::string second = Board::Sent(1, ".SLV");
    EXPECT_FALSE(fs::exists(board.door / "03050905.SLV"));
    EXPECT_EQ(board.Spooled(), (Lines{first, second}));
    for (const std::string& copy : board.Spooled())
        EXPECT_EQ(Board::Read(board.spool / copy), Board::Query("fever"));
    EXPECT_EQ(Board::Files(board.netmail), (Lines{"2.msg", "3.msg"}));
    EXPECT_EQ(Board::Subject(board.netmail / "2.msg"), (board.spool / first).string());
    EXPECT_EQ(Board::Subject(board.netmail / "3.msg"), (board.spool / second).string());

    // A second run sends nothing; a copy stays while the message attaching it is unsent.
    ASSERT_EQ(board.Run(), 0);
    EXPECT_EQ(Board::Files(board.netmail), (Lines{"2.msg", "3.msg"}));
    MarkSent(board.netmail / "2.msg");
    ASSERT_EQ(board.Run(), 0);
    EXPECT_EQ(board.Spooled(), (Lines{second}));
    EXPECT_TRUE(board.console.Shows("Removed " + first + " from " + board.spool.string()));

    // Once its message is sent (or gone, as the tosser deletes kill-sent ones), it goes.
    fs::remove(board.netmail / "3.msg");
    ASSERT_EQ(board.Run(), 0);
    EXPECT_TRUE(board.Spooled().empty());
    EXPECT_EQ(Board::Files(board.netmail), (Lines{"2.msg"}));
}

TEST(RunTest, AQueryIsNeverSentToThisBoardItself) {
    Board board;
    // A node list copied from a member's lists this board (2:250/1) too.
    Board::Write(board.door / "node.dat", "2\r\n250\r\n1\r\n0\r\n" + tansy_testing::kOneBoard);
    Board::Write(board.door / "A.SLV", Board::Query("fever"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_EQ(Board::Files(board.netmail), (Lines{"2.msg"}));
    EXPECT_NE(Board::Read(board.netmail / "2.msg").find("\x01INTL 2:250/2 2:250/1\r\n"),
              std::string::npos);
    EXPECT_TRUE(board.console.Shows(
        "node.dat lists this board's own address 2:250/1: no query is sent there"));
}

TEST(RunTest, SpoolKeepsWaitingFilesApartAndOnlyItsOwnKind) {
    Board board;
    Board::Write(board.door / "node.dat", "2\r\n250\r\n2\r\n0\r\n");
    Board::Write(board.door / "03050905.SLV", Board::Query("first"));
    ASSERT_EQ(board.Run(), 0);
    // The same name an hour later, while the first still waits: spooled under a new name.
    Board::Write(board.door / "03050905.SLV", Board::Query("second"));
    Board::Write(board.spool / "notes.txt", "the sysop's");
    ASSERT_EQ(board.Run(), 0);
    EXPECT_EQ(board.Spooled(), (Lines{Board::Sent(0, ".SLV"), Board::Sent(1, ".SLV")}));
    EXPECT_EQ(Board::Read(board.spool / Board::Sent(0, ".SLV")), Board::Query("first"));
    EXPECT_EQ(Board::Read(board.spool / Board::Sent(1, ".SLV")), Board::Query("second"));
    EXPECT_EQ(Board::Subject(board.netmail / "3.msg"),
              (board.spool / Board::Sent(1, ".SLV")).string());

    fs::remove(board.netmail / "2.msg");
    fs::remove(board.netmail / "3.msg");
    ASSERT_EQ(board.Run(), 0);
    EXPECT_TRUE(board.Spooled().empty());
    EXPECT_TRUE(fs::exists(board.spool / "notes.txt"));
}

TEST(RunTest, RelativeFoldersBecomeAbsolutePaths) {
    Board board;
    Board::Write(board.door / "MAIL.CFG",
                 "x\r\n2\r\n250\r\n1\r\n0\r\n.\r\n../NETMAIL\r\n..\\Inbound\r\nout\r\n");
    Board::Write(board.door / "node.dat", "2\r\n250\r\n2\r\n0\r\n");
    Board::Write(board.door / "A.SLV", Board::Query("x"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    // Names found ignoring case; the spool folder under the door's directory.
    EXPECT_EQ(Board::Subject(board.netmail / "2.msg"),
              (board.door / "out" / Board::Sent(0, ".SLV")).string());
    EXPECT_TRUE(board.console.Shows("Searching . for *.SLV..."));
}

TEST(RunTest, AnEmptyNodeListSendsNothingAndTheQueryStays) {
    Board board;
    Board::Write(board.door / "node.dat", "");
    Board::Write(board.door / "A.SLV", Board::Query("x"));
    ASSERT_EQ(board.Run(), 0);
    // No copy was made for anyone, so deleting the query here would lose it. It waits until the
    // list names a board.
    EXPECT_TRUE(fs::exists(board.door / "A.SLV"));
    EXPECT_TRUE(Board::Files(board.netmail).empty());
}

TEST(RunTest, FilesFromOtherBoardsThatNoDoorWroteAreShownAndTheRunGoesOn) {
    const std::string good = Board::Query("measles");
    std::string longLine = good;
    longLine.insert(0, std::string(1 << 20, '2'));
    std::string binary = good;
    binary[binary.find("JANE")] = '\0';
    struct Case {
        const char* name;
        std::string file;  // name of the bad file in the inbound
        std::function<void(Board&, const std::string&)> arrange;
        std::string shown;  // the console line's start
        bool left;          // whether the bad file stays in the inbound
    };
    auto write = [](std::string bytes) {
        return
            [bytes](Board& b, const std::string& file) { Board::Write(b.inbound / file, bytes); };
    };
    const Case cases[] = {
        {"huge line", "A.SLV", write(longLine),
         "Refused A.SLV: line 1 is longer than 255 bytes; deleted unanswered", false},
        {"binary", "A.SLV", write(binary), "Refused A.SLV: line 5 holds a control character",
         false},
        {"too few lines", "A.SLV", write("2\r\n250\r\n"), "Refused A.SLV: fewer than 8 lines",
         false},
        {"zone out of range", "A.SLV", write("99999" + good.substr(1)),
         "Refused A.SLV: the zone \"99999\" of line 1 lies outside 1..32767", false},
        {"net zero", "A.SLV", write("2\r\n0\r\n" + good.substr(8)),
         "Refused A.SLV: the net \"0\" of line 2 lies outside 1..32767", false},
        {"link", "A.SLV",
         [&](Board& b, const std::string& file) {
             Board::Write(b.root / "elsewhere.slv", good);
             fs::create_symlink(b.root / "elsewhere.slv", b.inbound / file);
         },
         "Skipped A.SLV: not a regular file", true},
        {"folder", "A.SLV",
         [](Board& b, const std::string& file) { fs::create_directory(b.inbound / file); },
         "Skipped A.SLV: not a regular file", true},
        {"reply link", "A.REP",
         [](Board& b, const std::string& file) {
             fs::create_symlink("/etc/passwd", b.inbound / file);
         },
         "Skipped A.REP: not a regular file", true},
        {"reply with escapes", "A.REP", write("From\r\n\x1b[2J\r\nJANE ROE\r\n"),
         "Refused A.REP: it holds control characters; deleted", false},
        {"huge reply", "A.REP", write(std::string(100'000, 'x')),
         "Refused A.REP: larger than 64 KB; deleted", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.WriteRecords({MakeRecord("MEASLES")});
        board.WriteNodeList({"2"});
        c.arrange(board, c.file);
        Board::Write(board.inbound / "ZZZZZZZZ.SLV", good);  // handled after the bad file
        ASSERT_EQ(board.Run(), 0) << board.errors.str();
        EXPECT_TRUE(board.console.Shows(c.shown)) << testing::PrintToString(board.console.Texts());
        EXPECT_EQ(fs::exists(fs::symlink_status(board.inbound / c.file)), c.left);
        EXPECT_FALSE(fs::exists(board.inbound / "ZZZZZZZZ.SLV"));
        EXPECT_EQ(board.Spooled().size(), 1u);  // the good query was answered
        EXPECT_TRUE(board.console.Shows("DONE! No Errors Detected"));
    }
    // The target of a link is never touched.
    Board board;
    Board::Write(board.root / "elsewhere.rep", "keep");
    fs::create_symlink(board.root / "elsewhere.rep", board.inbound / "L.REP");
    ASSERT_EQ(board.Run(), 0);
    EXPECT_EQ(Board::Read(board.root / "elsewhere.rep"), "keep");
    EXPECT_FALSE(fs::exists(board.door / "L.REP"));
}

TEST(RunTest, RepliesMoveInOnEveryRunWithoutReplacingAWaitingOne) {
    Board board;
    const std::string reply = "From : Tansy @ 2:250/2.0\r\nDate : x\r\nJANE ROE\r\n";
    // Another reply of the name (a copy of one would be dropped, see below).
    const std::string other = "From : Tansy @ 2:250/3.0\r\nDate : x\r\nJANE ROE\r\n";
    Board::Write(board.door / "03050905.REP", "waiting for its caller");
    Board::Write(board.inbound / "03050905.REP", reply);    // same name as the waiting one
    Board::Write(board.inbound / "03050905.REP.1", other);  // the mailer's second of a name
    Board::Write(board.inbound / "lower.rep", reply);
    Board::Write(board.inbound / "a b,c.REP", reply);  // no DOS name
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_TRUE(Board::Files(board.inbound).empty());
    EXPECT_EQ(Board::Read(board.door / "03050905.REP"), "waiting for its caller");
    EXPECT_EQ(Board::Read(board.door / "lower.rep"), reply);
    int arrived = 0;
    for (const std::string& name : platform::FindFiles(board.door, "*.REP")) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.size(), 12u - (name == "lower.rep" ? 3 : 0));
        const std::string bytes = Board::Read(board.door / name);
        if (bytes == reply || bytes == other) ++arrived;
    }
    EXPECT_EQ(arrived, 4);
    EXPECT_TRUE(board.console.Shows("Moved 03050905.REP as 0305"));
    EXPECT_TRUE(board.console.Shows("Moved a b,c.REP as 0305"));
    EXPECT_TRUE(board.console.Shows("Moved lower.rep"));
}

TEST(RunTest, RepliesInAnInboundThatIsTheDoorsDirectoryStayAsTheyAre) {
    Board board;
    Board::Write(board.door / "MAIL.CFG",
                 "x\r\n2\r\n250\r\n1\r\n0\r\n.\r\n" + board.netmail.string() + "\r\n.\r\n");
    Board::Write(board.door / "03050905.REP", "reply");
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_EQ(Board::Read(board.door / "03050905.REP"), "reply");
    EXPECT_FALSE(board.console.Shows("Moved"));
}

// Without its netmail folder a run still moves the replies that arrived, which need no
// netmail, and then ends with the error, before anything that needs the folder: the door's
// query and the arrived one wait, and no message, spooled file or folder is made. The same
// on one file system (a rename) and across two (a copy, a job of the journal).
TEST(RunTest, WithoutTheNetmailFolderRepliesAreMovedInAndTheRunStops) {
    std::optional<testing_support::TempDirectory> shm;
    try {
        shm.emplace("tansy", "/dev/shm");
    } catch (const std::system_error&) {
    }
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "one file system");
        if (across && !shm) GTEST_SKIP() << "no /dev/shm";
        Board board;
        if (across) {
            board.inbound = shm->Path() / "inbound";
            fs::create_directory(board.inbound);
            board.WriteMailConfig();
            if (tansy::SameFileSystem(board.inbound, board.door)) GTEST_SKIP() << "one file system";
        }
        board.WriteRecords({MakeRecord("MEASLES")});
        Board::Write(board.door / "node.dat", kTwoBoards);
        Board::Write(board.door / "A.SLV", Board::Query("fever"));
        const std::string reply = "From : Tansy @ 2:250/2.0\r\nDate : x\r\nJANE ROE\r\n";
        Board::Write(board.inbound / "R.REP", reply);
        Board::Write(board.inbound / "Q.SLV", Board::Query("measles"));
        fs::remove(board.netmail);

        EXPECT_EQ(board.Run(), 1);
        const std::string error = "the netmail folder " + board.netmail.string() +
                                  " (line 7 of MAIL.CFG) does not exist; create it, or name the "
                                  "folder the tosser takes netmail from in line 7 of MAIL.CFG";
        EXPECT_EQ(board.errors.str(), "tansy: " + error + "\n");
        EXPECT_EQ(board.systemLog.Entries(), std::vector<std::string>{error});
        EXPECT_EQ(Board::Read(board.door / "R.REP"), reply);
        EXPECT_EQ(Board::Files(board.inbound), (Lines{"Q.SLV"}));
        EXPECT_TRUE(fs::exists(board.door / "A.SLV"));
        EXPECT_FALSE(fs::exists(board.netmail));
        EXPECT_TRUE(board.Spooled().empty());
        EXPECT_TRUE(board.console.Shows("Moved R.REP"));
        EXPECT_FALSE(board.console.Shows("Examining NetMail"));
        EXPECT_FALSE(board.console.Shows("DONE!"));

        // With the folder back, the rest is done, and the reply is not moved again.
        fs::create_directory(board.netmail);
        ASSERT_EQ(board.Run(), 0) << board.errors.str();
        EXPECT_TRUE(Board::Files(board.inbound).empty());
        EXPECT_FALSE(fs::exists(board.door / "A.SLV"));
        EXPECT_EQ(Board::Files(board.netmail).size(), 3u);  // A to two boards, one reply
        EXPECT_EQ(platform::FindFiles(board.door, "*.REP"), (Lines{"R.REP"}));
        EXPECT_EQ(fs::file_size(board.spool / tansy::kJournalName), 0u);
    }
}

}  // namespace

// A tosser killed while it exported sends a message again, and its attached file travels
// twice under its one name: the copy is taken in once, whether it comes in the same run (the
// mailer's NAME.1 beside the first) or later; a file of the name with other bytes is new.
TEST(RunTest, AFileThatArrivesAgainIsTakenInOnce) {
    const std::string reply = "From : Tansy @ 2:250/2.0\r\nDate : x\r\nJANE ROE\r\n";
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        bool sameRun;
    };
    const Case cases[] = {
        {"a query again, in the same run", "2ND35003.SLV", Board::Query("fever"), true},
        {"a query again, in a later run", "2ND35003.SLV", Board::Query("fever"), false},
        {"a reply again, in the same run", "2ND36001.REP", reply, true},
        {"a reply again, in a later run", "2ND36001.REP", reply, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        Board::Write(board.door / "node.dat", kTwoBoards);  // the asker, 2:250/2, a member
        board.WriteRecords({MakeRecord("Malaria", {"A fever"})});
        Board::Write(board.inbound / c.file, c.bytes);
        if (c.sameRun) Board::Write(board.inbound / (c.file + ".1"), c.bytes);
        ASSERT_EQ(board.Run(), 0) << board.errors.str();
        if (!c.sameRun) {
            Board::Write(board.inbound / c.file, c.bytes);
            ASSERT_EQ(board.Run(), 0) << board.errors.str();
        }
        EXPECT_TRUE(board.console.Shows("Dropped " + c.file)) << c.file;
        EXPECT_TRUE(Board::Files(board.inbound).empty());
        const bool query = c.file.ends_with(".SLV");
        EXPECT_EQ(board.Spooled().size(), query ? 1u : 0u);  // one reply, to the one query
        EXPECT_EQ(Board::Files(board.netmail).size(), query ? 1u : 0u);
        EXPECT_EQ(platform::FindFiles(board.door, "*.REP").size(), query ? 0u : 1u);

        // The same name with other bytes is another file, and is taken in.
        Board::Write(board.inbound / c.file, query ? Board::Query("malaria") : reply + "X\r\n");
        ASSERT_EQ(board.Run(), 0) << board.errors.str();
        EXPECT_EQ(board.Spooled().size(), query ? 2u : 0u);
        EXPECT_EQ(platform::FindFiles(board.door, "*.REP").size(), query ? 0u : 2u);
    }
}
