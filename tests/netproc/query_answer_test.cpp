/*
 * Checks how a medical query from another board becomes replies: their text, their destination,
 * the records a word finds, the boards that may ask and how many replies they get. Some tests call
 * one function on values made in the test. The others lay out a board on disk, put queries in its
 * inbound, call Run and read what is left in the spool and netmail folders, on the console and in
 * the machine's log. A second Run on the same Board continues from the files the first one left.
 */
#include "netproc/query_answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "board.h"
#include "netproc/journal.h"
#include "netproc/publish.h"
#include "netproc/reply_limits.h"
#include "text/lines.h"
#include "text/trim.h"

namespace {
namespace fs = std::filesystem;
using tansy_testing::Board;
using tansy_testing::kBoardTime;
using tansy_testing::MakeRecord;

// A record's text lines stand in a reply at a fixed width of 79, so the expected lines need the
// same padding; the illness name is padded to 50 instead.
std::string Pad(std::string_view text) {
    return text::PadRight(text, 79);
}

// One record holds a case for each rule about lines. Definition and symptoms leave out lines that
// are empty or start with a blank, so four definition lines come out as two. A line of 90
// characters is cut to 79. Prevention keeps its first and last slot without the empty ones
// between, while body parts print both lines even when blank.
TEST(ReplyTest, ReplyFileLineByLine) {
    tansy::MailConfig config;
    config.addressText = {"2", "250", "1", "0"};
    formats::MedicalRecord record = MakeRecord(
        "MEASLES", {"A VIRAL DISEASE", " LEFT OUT: STARTS WITH A BLANK", "", std::string(90, 'X')},
        {"FEVER", " LEFT OUT TOO", "RASH"});
    formats::Store(record.riskGroup, "CHILDREN");
    formats::Store(record.cause, "VIRUS");
    formats::Store(record.prevention[0], "VACCINE");
    formats::Store(record.prevention[7], "LAST LINE COUNTS");

    const auto lines = text::SplitLines(tansy::ReplyText(config, kBoardTime, "JANE ROE  ", record));
    const std::vector<std::string> expected = {
        "From : Tansy @ 2:250/1.0",
        "Date : 03-05-1995 at 14:05:09",
        "JANE ROE  ",
        "ILLNESS: " + text::PadRight("MEASLES", 50),
        "DEFINITION:",
        Pad("A VIRAL DISEASE"),
        std::string(79, 'X'),
        "BODY PARTS INVOLVED:",
        Pad(""),  // both lines, even blank
        Pad(""),
        "SEX AFFECTED:",
        Pad("CHILDREN"),
        "SYMPTOMS:",
        Pad("FEVER"),
        Pad("RASH"),
        "CAUSE:",
        Pad("VIRUS"),
        "PREVENTION:",
        Pad("VACCINE"),
        Pad("LAST LINE COUNTS"),
    };
    EXPECT_EQ(lines, expected);
    // SplitLines hides the line ends, so the raw bytes are looked at too: the last line must be
    // closed by CR LF, and unequal counts would betray a bare LF or CR.
    const std::string bytes = tansy::ReplyText(config, kBoardTime, "JANE ROE", record);
    EXPECT_TRUE(bytes.ends_with(Pad("LAST LINE COUNTS") + "\r\n"));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
              std::count(bytes.begin(), bytes.end(), '\r'));
}

TEST(ReplyTest, TheAskingBoardMustHaveAnAddress) {
    struct Case {
        std::array<std::string, 4> lines;
        bool answered;
    };
    // Zone and net must be at least 1, while a point of 0 is accepted. A negative node, a word,
    // and numbers as large as 99999 or 40000 are refused.
    const Case cases[] = {
        {{"2", "250", "1", "0"}, true},
        {{" 2", "\"250\"", "1, node", "5"}, true},  // MAIL.CFG lines as the door copied them
        {{"0", "250", "1", "0"}, false},            // zone 0
        {{"2", "0", "1", "0"}, false},              // net 0
        {{"2", "99999", "1", "0"}, false},
        {{"2", "250", "-1", "0"}, false},
        {{"two", "250", "1", "0"}, false},
        {{"2", "250", "1", "40000"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0] + ":" + c.lines[1] + "/" + c.lines[2] + "." + c.lines[3]);
        formats::QueryFile query;
        query.address = c.lines;
        const auto reading = tansy::ReplyDestination(query);
        // A reading holds either a destination or a fault; these two checks together rule out both
        // at once and neither.
        EXPECT_EQ(reading.destination.has_value(), c.answered);
        EXPECT_EQ(reading.fault.empty(), c.answered);
    }
    formats::QueryFile query;
    // The table only shows that these untidy lines are accepted; here their value counts. The
    // leading blank, the quotes and the text after the comma fall away, leaving 2, 250, 1 and 5.
    query.address = {" 2", "\"250\"", "1, node", "5"};
    const auto reading = tansy::ReplyDestination(query);
    ASSERT_TRUE(reading.destination);
    EXPECT_EQ(tansy::FullText(reading.destination->address), "2:250/1.5");
}

// The illness names of the replies in the spool folder, sorted.
std::vector<std::string> RepliedIllnesses(const Board& board) {
    // A reply opens with sender, date and caller, so index 3 is the illness line. A shorter reply
    // makes at throw, which fails the test. The label stays on and only the padding is cut, hence
    // expected strings such as "ILLNESS: FLU".
    std::vector<std::string> names;
    for (const std::string& file : board.Spooled()) {
        const auto lines = text::SplitLines(Board::Read(board.spool / file));
        names.emplace_back(text::TrimRight(lines.at(3)));
    }
    // Sorting frees the expected lists from the order of the spool names; doubles are kept and so
    // would be noticed.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AnswerQueryTest, WordIsSoughtInNameAndDefinitionOnly) {
    struct Case {
        const char* word;
        std::vector<std::string> answered;
    };
    const Case cases[] = {
        {"disease", {"ILLNESS: MEASLES"}},  // lower case matches capitals
        {"Measles", {"ILLNESS: MEASLES"}},
        {"fever", {"ILLNESS: MALARIA"}},  // FLU has it in its symptoms only
        {"", {"ILLNESS: FLU", "ILLNESS: MALARIA", "ILLNESS: MEASLES"}},  // every record
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Board board;
        board.WriteRecords({MakeRecord("MEASLES", {"A VIRAL DISEASE OF CHILDREN"}),
                            MakeRecord("FLU", {"INFLUENZA"}, {"FEVER"}),
                            MakeRecord("MALARIA", {"A Fever carried by mosquitoes"})});
        // Board::Query asks as 2:250/2 unless told otherwise; without this list that board would
        // be refused and no word would find anything.
        board.WriteNodeList({"2"});
        Board::Write(board.inbound / "03050905.SLV", Board::Query(c.word));
        ASSERT_EQ(board.Run(), 0) << board.errors.str();
        EXPECT_EQ(RepliedIllnesses(board), c.answered);
        EXPECT_EQ(Board::Files(board.netmail).size(), c.answered.size());
        // The query is gone, whatever the search found.
        EXPECT_TRUE(Board::Files(board.inbound).empty());
    }
}

// A record file torn by a failed append: the queries of a run are answered from its whole
// records, and the run's log says once that the file is damaged.
TEST(AnswerQueryTest, ADamagedRecordFileIsSearchedAndToldOnceARun) {
    Board board;
    board.WriteRecords({MakeRecord("MEASLES"), MakeRecord("FLU")});
    const std::filesystem::path path = board.door / "salvia.dat";
    // Two whole records are followed by the first 646 bytes of a third. LARIA occurs only in that
    // torn one, so JOHN DOE's query gets no reply, while the empty word of the first query finds
    // both whole records.
    Board::Write(path, Board::Read(path) +
                           std::string(formats::RecordBytes(MakeRecord("MALARIA")).substr(0, 646)));
    board.WriteNodeList({"7", "8"});
    Board::Write(board.inbound / "03050905.SLV", Board::Query("", "JANE ROE", "7"));
    Board::Write(board.inbound / "03050906.SLV", Board::Query("LARIA", "JOHN DOE", "8"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();

    EXPECT_EQ(RepliedIllnesses(board),
              (std::vector<std::string>{"ILLNESS: FLU", "ILLNESS: MEASLES"}));
    const std::string damage =
        path.string() +
        " is damaged: 646 bytes after its 2 whole records, short of a record (salvia-db repair "
        "cuts them off)";
    const std::vector<std::string> texts = board.console.Texts();
    // Two queries are searched for in this run, so a count of 1 shows that the second does not
    // report the damage again.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), damage), 1) << testing::PrintToString(texts);
    EXPECT_EQ(board.systemLog.Entries(), std::vector<std::string>{damage});
}

TEST(AnswerQueryTest, EachReplyGoesBackToTheAskerUnderANameOfItsOwn) {
    Board board;
    board.WriteRecords({MakeRecord("MEASLES"), MakeRecord("FLU"), MakeRecord("MALARIA")});
    board.WriteNodeList({"7"});
    // The name of an arrived query is used nowhere, so blanks and commas in it do no harm.
    Board::Write(board.inbound / "a b,c.SLV", Board::Query("", "JANE ROE", "7"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    // Three replies in the same second: three names, the board's next three.
    const auto replies = board.Spooled();
    EXPECT_EQ(replies, (std::vector<std::string>{Board::Sent(0, ".REP"), Board::Sent(1, ".REP"),
                                                 Board::Sent(2, ".REP")}));
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        EXPECT_EQ(text::SplitLines(Board::Read(board.spool / reply)).at(2), "JANE ROE");
    }
    for (const std::string& message : Board::Files(board.netmail)) {
        SCOPED_TRACE(message);
        // A message starts with the sender's name, and its subject is the path of the attached
        // reply. The INTL line gives the destination first and the sending board second; the query
        // came from 2:250/7, so that address leads.
        const std::string bytes = Board::Read(board.netmail / message);
        const std::string subject = Board::Subject(board.netmail / message);
        EXPECT_TRUE(subject.starts_with(board.spool.string() + "/")) << subject;
        EXPECT_EQ(bytes.substr(0, 18), "Salvia Tansy V 1.0");
        EXPECT_NE(bytes.find("\x01INTL 2:250/7 2:250/1\r\n"), std::string::npos);
    }
    EXPECT_EQ(board.console.clears, 2);  // the banner's and the search's
    EXPECT_TRUE(board.console.Shows("Processing Search..."));
    EXPECT_TRUE(Board::Files(board.inbound).empty());
}

// A query is answered only for a board of node.dat, compared as numbers, and the replies go
// to that board as node.dat writes it. Board 2:250/1 lists itself, a node, a point and a node
// written with blanks and leading zeros.
TEST(MembersTest, OnlyBoardsOfNodeDatAreAnswered) {
    const std::string nodeList =
        "2\r\n250\r\n2\r\n0\r\n"      // 2:250/2
        "2\r\n250\r\n3\r\n5\r\n"      // the point 2:250/3.5
        "2\r\n 0250\r\n007\r\n0\r\n"  // 2:250/7, as a sysop may write it
        "2\r\n250\r\n1\r\n0\r\n";     // this board itself
    struct Case {
        const char* name;
        std::array<std::string, 4> address;  // query lines 1-4
        std::string sentTo;                  // as the console shows it; empty: refused
        std::string refusal;
    };
    // The query's " 02", "0250", " 7", "00" equals the entry "2", " 0250", "007", "0", and the
    // console then shows the entry's spelling, 2: 0250/007.0. The point counts too: listing
    // 2:250/2 does not admit 2:250/2.1, nor does 2:250/3.5 admit 2:250/3. The board's own address
    // is refused although the list holds it.
    const Case cases[] = {
        {"member", {"2", "250", "2", "0"}, "2:250/2.0", ""},
        {"member point", {"2", "250", "3", "5"}, "2:250/3.5", ""},
        {"blanks and zeros on both sides", {" 02", "0250", " 7", "00"}, "2: 0250/007.0", ""},
        {"a comment after a number", {"2 ; zone", "250", "2", "0"}, "2:250/2.0", ""},
        {"no board of node.dat", {"2", "250", "9", "0"}, "", "2:250/9 is no board of node.dat"},
        {"another zone", {"1", "100", "7", "0"}, "", "1:100/7 is no board of node.dat"},
        {"a member's node with another point",
         {"2", "250", "2", "1"},
         "",
         "2:250/2.1 is no board of node.dat"},
        {"a member point's node", {"2", "250", "3", "0"}, "", "2:250/3 is no board of node.dat"},
        {"this board", {"2", "250", "1", "0"}, "", "2:250/1 is this board's own address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.WriteRecords({MakeRecord("MEASLES"), MakeRecord("FLU")});
        Board::Write(board.door / "node.dat", nodeList);
        // The empty word finds both records, so an answered query yields two replies; the count of
        // 2 below relies on that.
        Board::Write(board.inbound / "Q.SLV", formats::QueryFileText(formats::MakeQuery(
                                                  c.address, "JANE ROE", "", kBoardTime)));
        ASSERT_EQ(board.Run(), 0) << board.errors.str();
        EXPECT_TRUE(Board::Files(board.inbound).empty());  // answered or refused, it is gone
        const std::vector<std::string> texts = board.console.Texts();
        // A refusal is no error, as the run has returned 0, but the same sentence must stand on
        // the console and in the machine's log.
        if (c.sentTo.empty()) {
            const std::string refused = "Refused Q.SLV: " + c.refusal + "; deleted unanswered";
            EXPECT_TRUE(board.console.Shows(refused)) << testing::PrintToString(texts);
            EXPECT_EQ(board.systemLog.Entries(), std::vector<std::string>{refused});
            EXPECT_TRUE(Board::Files(board.netmail).empty());
            EXPECT_TRUE(board.Spooled().empty());
            continue;
        }
        const auto sent = std::count_if(texts.begin(), texts.end(), [&](const std::string& line) {
            return line.starts_with("Sending ") && line.ends_with(".REP " + c.sentTo);
        });
        EXPECT_EQ(sent, 2) << testing::PrintToString(texts);
        EXPECT_EQ(Board::Files(board.netmail).size(), 2u);
        EXPECT_TRUE(board.systemLog.Entries().empty());
    }
}

// Without node.dat no board is a member: a query that arrives is refused, and said to be.
TEST(MembersTest, WithoutNodeDatEveryQueryIsRefused) {
    Board board;
    board.WriteRecords({MakeRecord("MEASLES")});
    Board::Write(board.inbound / "Q.SLV", Board::Query("measles"));
    // A missing node.dat does not fail the run for a query that arrived, whereas a query of the
    // door's own that waits to be sent cannot go out without it.
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    const std::string refused =
        "Refused Q.SLV: 2:250/2 is no member: there is no node.dat to list the boards that may "
        "ask; deleted unanswered";
    EXPECT_TRUE(board.console.Shows(refused)) << testing::PrintToString(board.console.Texts());
    EXPECT_EQ(board.systemLog.Entries(), std::vector<std::string>{refused});
    EXPECT_TRUE(Board::Files(board.inbound).empty());
    EXPECT_TRUE(Board::Files(board.netmail).empty());
}

// A flood of queries from outside is told on the console query by query, but the machine's
// log takes the first ten and then how many more; names are shown without their control bytes.
TEST(MembersTest, AFloodOfRefusalsDoesNotFloodTheMachinesLog) {
    Board board;
    board.WriteRecords({MakeRecord("MEASLES")});
    board.WriteNodeList({"2"});
    // Numbers of three digits make the names sort as they count, Q100 to Q129, so the log entries
    // can be checked by position.
    for (int i = 0; i < 30; ++i) {
        Board::Write(board.inbound / ("Q" + std::to_string(100 + i) + ".SLV"),
                     Board::Query("", "JANE ROE", "9"));
    }
    // The name holds ESC and BEL, a sequence that would set a terminal's title if printed raw. ESC
    // is byte 0x1B and sorts before Q, so this file, though written last, is refused first and
    // gives log[0].
    Board::Write(board.inbound / "\x1b]0;x\x07.SLV", Board::Query("", "JANE ROE", "9"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    const std::vector<std::string>& log = board.systemLog.Entries();
    // 30 queries from the loop and the one with the odd name make 31. Ten get an entry each and
    // one more entry counts the other 21, hence 11.
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[0],
              "Refused \\x1B]0;x\\x07.SLV: 2:250/9 is no board of node.dat; deleted unanswered");
    EXPECT_EQ(log[1], "Refused Q100.SLV: 2:250/9 is no board of node.dat; deleted unanswered");
    EXPECT_EQ(log[10],
              "21 more queries from boards that are no members were refused this run; the run's "
              "output lists them");
    const std::vector<std::string> texts = board.console.Texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& line) { return line.starts_with("Refused "); }),
              31);
    EXPECT_TRUE(Board::Files(board.inbound).empty());
    EXPECT_TRUE(Board::Files(board.netmail).empty());
}

TEST(ReplyLimitsTest, QueriesGetTheirMatchesUpToBothLimits) {
    using tansy::Allotted;
    const tansy::Address a{2, 250, 2, 0}, b{2, 250, 3, 0};
    // A query is given as its asker and the number of records it matches. An allotment tells how
    // the query was treated, how many replies it gets and how many its board had been given by
    // earlier queries. A limit of 0 means none.
    struct Case {
        const char* name;
        int perQuery, perBoard;
        std::vector<tansy::Asking> queries;
        std::vector<tansy::Allotment> expected;
    };
    // With 25 a query and 30 a board, the 60 matches of a are cut to 25. Its next query wants 10,
    // but 25 + 10 = 35 is over 30, so it waits whole and is not cut to 5. Its last wants 1 and
    // would fit, yet waits too, which keeps a board's queries in order. A first query larger than
    // the allowance is cut, since waiting would never make it fit. A query without matches is done
    // even when the allowance is used up.
    const Case cases[] = {
        {"no limits", 0, 0, {{a, 400}}, {{Allotted::kEveryMatch, 400, 0}}},
        {"under the query limit", 25, 250, {{a, 3}}, {{Allotted::kEveryMatch, 3, 0}}},
        {"at the query limit", 25, 250, {{a, 25}}, {{Allotted::kEveryMatch, 25, 0}}},
        {"over it", 25, 250, {{a, 60}}, {{Allotted::kCutToQueryLimit, 25, 0}}},
        {"one reply a query",
         1,
         0,
         {{a, 60}, {a, 0}},
         {{Allotted::kCutToQueryLimit, 1, 0}, {Allotted::kEveryMatch, 0, 1}}},
        {"the board's allowance filled exactly",
         25,
         50,
         {{a, 60}, {a, 60}, {a, 0}},
         {{Allotted::kCutToQueryLimit, 25, 0},
          {Allotted::kCutToQueryLimit, 25, 25},
          {Allotted::kEveryMatch, 0, 50}}},
        {"a query past the allowance waits, and every later one of its board",
         25,
         30,
         {{a, 60}, {a, 10}, {b, 10}, {a, 1}},
         {{Allotted::kCutToQueryLimit, 25, 0},
          {Allotted::kWaits, 0, 25},
          {Allotted::kEveryMatch, 10, 0},
          {Allotted::kWaits, 0, 25}}},
        {"a first query larger than the allowance is cut to it",
         0,
         10,
         {{a, 60}, {a, 1}},
         {{Allotted::kCutToBoardLimit, 10, 0}, {Allotted::kWaits, 0, 10}}},
        {"one reply a run",
         25,
         1,
         {{a, 3}, {a, 3}},
         {{Allotted::kCutToBoardLimit, 1, 0}, {Allotted::kWaits, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto allotments = tansy::AllotReplies(c.queries, c.perQuery, c.perBoard);
        ASSERT_EQ(allotments.size(), c.expected.size());
        for (std::size_t i = 0; i < allotments.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(allotments[i].kind, c.expected[i].kind);
            EXPECT_EQ(allotments[i].replies, c.expected[i].replies);
            EXPECT_EQ(allotments[i].boardHad, c.expected[i].boardHad);
        }
    }
}

// A board of sixty records that all hold the word, "ILLNESS 01" to "ILLNESS 60" in record
// order, and MAIL.CFG with lines 10 and 11 as given (none when empty).
void WriteSixtyRecords(Board& board) {
    std::vector<formats::MedicalRecord> records;
    for (int i = 1; i <= 60; ++i) {
        // The zero before 1 to 9 keeps text order equal to record order. It also makes "ILLNESS 0"
        // find exactly nine records, 01 to 09, as "ILLNESS 10" does not contain it.
        records.push_back(MakeRecord((i < 10 ? "ILLNESS 0" : "ILLNESS ") + std::to_string(i)));
    }
    board.WriteRecords(records);
}

std::vector<std::string> FirstIllnesses(int count) {
    std::vector<std::string> names;
    // With two digits in each number the names are already in sorted order, so the list compares
    // directly with the result of RepliedIllnesses.
    for (int i = 1; i <= count; ++i)
        names.push_back(std::string(i < 10 ? "ILLNESS: ILLNESS 0" : "ILLNESS: ILLNESS ") +
                        std::to_string(i));
    return names;
}

TEST(ReplyLimitsTest, ABlankWordGetsTheFirstRecordsUpToLine10) {
    struct Case {
        const char* name;
        std::vector<std::string> limitLines;  // lines 10 and 11
        int replies;
        std::string said;  // the console's note, empty for none
    };
    const Case cases[] = {
        {"the default",
         {},
         25,
         "Q.SLV: 60 illnesses match; the first 25 are answered (line 10 of MAIL.CFG)"},
        {"every match", {"0"}, 60, ""},
        {"one", {"1"}, 1, "Q.SLV: 60 illnesses match; the first is answered (line 10 of MAIL.CFG)"},
        {"the board's allowance is smaller",
         {"0", "40"},
         40,
         "Q.SLV: 60 illnesses match; the first 40 are answered, as many as 2:250/2 may have in "
         "one run (line 11 of MAIL.CFG)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        WriteSixtyRecords(board);
        std::vector<std::string> extra{""};  // line 9: the default spool folder
        extra.insert(extra.end(), c.limitLines.begin(), c.limitLines.end());
        board.WriteMailConfig(extra);
        board.WriteNodeList({"2"});
        Board::Write(board.inbound / "Q.SLV", Board::Query(""));
        ASSERT_EQ(board.Run(), 0) << board.errors.str();
        EXPECT_EQ(RepliedIllnesses(board), FirstIllnesses(c.replies));
        EXPECT_EQ(Board::Files(board.netmail).size(), static_cast<std::size_t>(c.replies));
        EXPECT_TRUE(Board::Files(board.inbound).empty());
        const std::vector<std::string> texts = board.console.Texts();
        const auto notes = std::count_if(texts.begin(), texts.end(), [](const std::string& line) {
            return line.starts_with("Q.SLV: ");
        });
        EXPECT_EQ(notes, c.said.empty() ? 0 : 1) << testing::PrintToString(texts);
        if (!c.said.empty()) {
            EXPECT_TRUE(board.console.Shows(c.said));
        }
    }
}

// Two queries of one board against line 11: the second waits in the inbound, untouched, while
// another board's query is answered; the next run answers it, and nothing goes twice.
TEST(ReplyLimitsTest, AQueryPastItsBoardsAllowanceWaitsForTheNextRun) {
    Board board;
    WriteSixtyRecords(board);
    board.WriteMailConfig({"", "", "30"});
    board.WriteNodeList({"2", "3"});
    Board::Write(board.inbound / "A.SLV", Board::Query("", "JANE ROE", "2"));
    Board::Write(board.inbound / "B.SLV", Board::Query("ILLNESS 0", "JOHN DOE", "2"));
    Board::Write(board.inbound / "C.SLV", Board::Query("", "MARY MAJOR", "3"));
    // Taken before the run, the identity shows afterwards that the same file is still there, not a
    // copy of equal content in its place.
    const auto waiting = tansy::IdentityOf(board.inbound / "B.SLV");
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_EQ(Board::Files(board.inbound), std::vector<std::string>{"B.SLV"});
    EXPECT_EQ(tansy::IdentityOf(board.inbound / "B.SLV"), waiting);
    EXPECT_EQ(Board::Read(board.inbound / "B.SLV"), Board::Query("ILLNESS 0", "JOHN DOE", "2"));
    EXPECT_TRUE(board.console.Shows(
        "B.SLV waits in the inbound for the next run: 2:250/2 has had 25 of the 30 replies one "
        "board may have in one run (line 11 of MAIL.CFG)"))
        << testing::PrintToString(board.console.Texts());
    EXPECT_EQ(Board::Files(board.netmail).size(), 50u);  // 25 for A, 25 for C
    // The journal file stays but must be empty: no job may be left over for the next run.
    EXPECT_EQ(fs::file_size(board.spool / tansy::kJournalName), 0u);

    // The next run: B's nine replies, and nothing of A's or C's again.
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_TRUE(Board::Files(board.inbound).empty());
    EXPECT_EQ(Board::Files(board.netmail).size(), 59u);
    // Reply files stay spooled while their messages are unsent, so the files of both runs can be
    // counted by caller: 25 + 9 + 25 = 59. The allowance began afresh in the second run, or B's
    // nine would still exceed it.
    std::map<std::string, int> callers;
    for (const std::string& file : board.Spooled())
        ++callers[text::SplitLines(Board::Read(board.spool / file)).at(2)];
    EXPECT_EQ(callers,
              (std::map<std::string, int>{{"JANE ROE", 25}, {"JOHN DOE", 9}, {"MARY MAJOR", 25}}));
    ASSERT_EQ(board.Run(), 0);
    EXPECT_EQ(Board::Files(board.netmail).size(), 59u);
}

}  // namespace
