#include "netproc/query_answer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board.h"
#include "text/lines.h"
#include "text/trim.h"

namespace {
using tansy_testing::Board;
using tansy_testing::kBoardTime;
using tansy_testing::MakeRecord;

std::string Pad(std::string_view text) {
    return text::PadRight(text, 79);
}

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
        EXPECT_EQ(reading.destination.has_value(), c.answered);
        EXPECT_EQ(reading.fault.empty(), c.answered);
    }
    formats::QueryFile query;
    query.address = {" 2", "\"250\"", "1, node", "5"};
    const auto reading = tansy::ReplyDestination(query);
    ASSERT_TRUE(reading.destination);
    EXPECT_EQ(tansy::FullText(reading.destination->address), "2:250/1.5");
}

// The illness names of the replies in the spool folder, sorted.
std::vector<std::string> RepliedIllnesses(const Board& board) {
    std::vector<std::string> names;
    for (const std::string& file : board.Spooled()) {
        const auto lines = text::SplitLines(Board::Read(board.spool / file));
        names.emplace_back(text::TrimRight(lines.at(3)));
    }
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
    Board::Write(path, Board::Read(path) +
                           std::string(formats::RecordBytes(MakeRecord("MALARIA")).substr(0, 646)));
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
    EXPECT_EQ(std::count(texts.begin(), texts.end(), damage), 1) << testing::PrintToString(texts);
    EXPECT_EQ(board.systemLog.Entries(), std::vector<std::string>{damage});
}

TEST(AnswerQueryTest, EachReplyGoesBackToTheAskerUnderANameOfItsOwn) {
    Board board;
    board.WriteRecords({MakeRecord("MEASLES"), MakeRecord("FLU"), MakeRecord("MALARIA")});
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

}  // namespace
