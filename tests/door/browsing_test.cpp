/*
 * Drives the medical database's browsing features (reading forward, reading in reverse, searching
 * by word) with typed keys, and checks what the caller is shown. A test prepares the record file,
 * or leaves it absent, and queues the whole script of keys before the feature runs. It then
 * examines the text sent, the screen rows and, where it matters, the error log or the record file
 * itself. The number of records a test expects also decides how many keys are queued, so
 * expectation and script must agree. Sent text builds up from run to run, so the tests that count
 * it case by case clear the port first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "door/records_fixture.h"
#include "platform/files.h"

namespace {

using fakes::Illness;
using Names = std::vector<std::string>;

// Only the names are filled in, and they differ, so a list of shown names proves both which
// records were read and in what order.
const std::vector<Illness> kFive = {
    {"ONE", {}, {}}, {"TWO", {}, {}}, {"THREE", {}, {}}, {"FOUR", {}, {}}, {"FIVE", {}, {}},
};

class BrowsingTest : public fakes::RecordsTest {
  protected:
    enum class Feature { kForward, kReverse };

    // A failed ASSERT leaves only the function it stands in, so after a failure here the calling
    // test still goes on to its own checks.
    void Run(Feature feature) {
        ASSERT_FALSE(Ends(
            [&] { feature == Feature::kForward ? salvia.ReadForward() : salvia.ReadReverse(); }));
    }

    // The caller's reply, then the keys of that many records with the same answer at each
    // MORE, then Enter at the last pause.
    static std::string Script(const std::string& reply, std::size_t records,
                              const std::string& answer) {
        // Script("2", 4, "Y") gives 2 and Enter, four rounds of page keys with Y, and a last
        // Enter. With no records it is just the reply and two Enters, which is what a refused
        // start number needs.
        std::string script = reply + "\r";
        for (std::size_t i = 0; i < records; ++i)
            script += fakes::kPageKeys + answer;
        return script + "\r";
    }

    // Reads from start; expects that many records.
    void Read(Feature feature, const std::string& start, std::size_t records,
              const std::string& answer) {
        Type(Script(start, records, answer));
        Run(feature);
    }

    // A search for word; expects that many records.
    void Search(const std::string& word, std::size_t records, const std::string& answer) {
        Type(Script(word, records, answer));
        ASSERT_FALSE(Ends([&] { salvia.SearchByWord(); }));
    }
};

// The reply is turned into a number first and checked against the file's range afterwards, so a
// fraction can be accepted or refused depending on how it rounds.
TEST_F(BrowsingTest, StartNumberIsReadLikeBasicAndMustLieWithinTheFile) {
    WriteRecords(kFive);
    struct Case {
        std::string reply;
        const char* first;  // the record shown first, or null for " NO SUCH RECORD "
    };
    // A half goes to the even neighbour: 3.5 becomes 4 but 2.5 becomes 2. 0.4 becomes 0, which is
    // below the first record, and 6 is one past the last. Leading blanks are skipped, text after
    // the number is ignored (5 BY 5 is 5), and &H3 is read as hexadecimal.
    const Case cases[] = {
        {"3.5", "FOUR"},  {"2.5", "TWO"},     {"  2", "TWO"},   {"5 BY 5", "FIVE"}, {"1.4", "ONE"},
        {"abc", nullptr}, {"", nullptr},      {"0", nullptr},   {"-1", nullptr},    {"6", nullptr},
        {"0.4", nullptr}, {"99999", nullptr}, {"1E9", nullptr}, {"&H3", "THREE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        machine.port.ClearSent();
        // N at the first MORE keeps an accepted start to one record, so the single name shown is
        // the one the number chose.
        Read(Feature::kForward, c.reply, c.first != nullptr ? 1 : 0, "N");
        EXPECT_EQ(ShownNames(), c.first != nullptr ? Names{c.first} : Names{});
        EXPECT_EQ(TimesSent(" NO SUCH RECORD "), c.first != nullptr ? 0 : 1);
        EXPECT_EQ(TimesSent("End Of Medical Records"), c.first != nullptr ? 1 : 0);
    }
}

TEST_F(BrowsingTest, ReadsRecordByRecordUntilNOrThePastTheEnd) {
    WriteRecords(kFive);
    struct Case {
        const char* name;
        Feature feature;
        std::string start;
        std::string answer;
        Names shown;
    };
    // Enter alone counts as yes at MORE, as the reverse run from 3 shows by going on to ONE. The
    // answer is taken in either case.
    const Case cases[] = {
        {"forward to the end", Feature::kForward, "2", "Y", {"TWO", "THREE", "FOUR", "FIVE"}},
        {"forward from the last", Feature::kForward, "5", "Y", {"FIVE"}},
        {"forward, n at the first MORE", Feature::kForward, "1", "n", {"ONE"}},
        {"reverse to the start", Feature::kReverse, "3", "\r", {"THREE", "TWO", "ONE"}},
        {"reverse from the first", Feature::kReverse, "1", "Y", {"ONE"}},
        {"reverse, N at the first MORE", Feature::kReverse, "4", "N", {"FOUR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        Read(c.feature, c.start, c.shown.size(), c.answer);
        EXPECT_EQ(ShownNames(), c.shown);
        // MORE is asked after the last record too: forward from 2 shows four records and asks four
        // times. That is why the script holds an answer for every record.
        EXPECT_EQ(TimesSent("MORE : ["), static_cast<int>(c.shown.size()));
        // The end is the same however it came.
        EXPECT_EQ(TimesSent("End Of Medical Records"), 1);
    }
}

TEST_F(BrowsingTest, HeadingRangeLineAndPrompt) {
    WriteRecords(std::vector<Illness>(7, Illness{"SEVEN", {}, {}}));
    struct Case {
        Feature feature;
        const char* heading;
        const char* range;
        const char* prompt;
        const char* lead;  // the range line's text before its first number
    };
    const Case cases[] = {
        {Feature::kForward, "Reading/Scanning Medical Database in Forward Order",
         " Records range from 1 to  7",
         " Input Medical Record Number To Start Reading in FORWARD Order :", "Records range from "},
        {Feature::kReverse, "Reading/Scanning Medical Records in Reverse Order",
         " Medical Records range from 1 to  7",
         " Input Record Number To Start Reading in REVERSE Order :", "Medical Records range from "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        machine.port.ClearSent();
        // An empty reply is refused, so the heading, range, prompt and refusal all stay on one
        // screen with no record page drawn over them.
        Read(c.feature, "", 0, "");
        EXPECT_EQ(CentredOn(2, std::strlen(c.heading)), c.heading);
        EXPECT_EQ(text::TrimRight(Row(12)), c.range);
        EXPECT_EQ(text::TrimRight(Row(13)), c.prompt);
        EXPECT_EQ(text::TrimRight(Row(14)), " NO SUCH RECORD");
        // The numbers are highlighted: the count keeps its sign blank inside the span.
        const std::string cyan = fakes::Sgr("[0;36;40m");
        const std::string red = fakes::Sgr("[1;31;40m");
        const std::string reset = fakes::Sgr("[0m");
        // The line is placed at row 12, column 2, so the row read back above starts with a blank.
        // The two blanks before 7 come from different spans: one ends " to ", the other is the
        // sign blank within the red number.
        EXPECT_NE(Sent().find("\x1b[12;2f" + cyan + c.lead + reset + red + "1" + reset + cyan +
                              " to " + reset + red + " 7" + reset + cyan + reset),
                  std::string::npos);
    }
}

TEST_F(BrowsingTest, AnEmptyFileHasNoSuchRecord) {
    for (const Feature feature : {Feature::kForward, Feature::kReverse}) {
        // With no records the range reads 1 to 0, so even record 1 lies outside it.
        WriteBytes("");
        machine.port.ClearSent();
        Read(feature, "1", 0, "");
        EXPECT_EQ(TimesSent(" NO SUCH RECORD "), 1);
        EXPECT_EQ(text::TrimRight(Row(12)), feature == Feature::kForward
                                                ? " Records range from 1 to  0"
                                                : " Medical Records range from 1 to  0");
    }
    // An empty word would match every record, so the empty list of names here comes from the file
    // and not from the word.
    machine.port.ClearSent();
    Search("", 0, "");
    EXPECT_TRUE(ShownNames().empty());
    EXPECT_EQ(TimesSent("Press ("), 1);
}

// A door whose database is missing reads as one with no records: the caller sees what an
// empty file shows and the visit goes on, the error log names the file, and reading never
// makes one.
TEST_F(BrowsingTest, AMissingFileReadsAsNoRecordsAndIsLoggedNotCreated) {
    std::filesystem::remove(RecordPath());
    const std::filesystem::path log = machine.directory.Path() / "PORTICO.ERR";
    struct Case {
        const char* name;
        std::string keys;
        std::function<void()> feature;
        const char* shown;  // what the caller sees of the empty database
    };
    // These keys are written out because the cases differ in their prompts: the diagnosis takes
    // two replies before its last Enter, the others one.
    const Case cases[] = {
        {"forward", "1\r\r", [&] { salvia.ReadForward(); }, " NO SUCH RECORD "},
        {"reverse", "1\r\r", [&] { salvia.ReadReverse(); }, " NO SUCH RECORD "},
        {"search word", "\r\r", [&] { salvia.SearchByWord(); }, "Press ("},
        {"diagnosis", "FEVER\rCOUGH\r\r", [&] { salvia.Diagnose(); }, "Press ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed before each case, so an entry found afterwards was written by this
        // feature and not by the one before.
        std::filesystem::remove(log);
        machine.port.ClearSent();
        Type(c.keys);
        ASSERT_FALSE(Ends(c.feature));
        EXPECT_EQ(TimesSent(c.shown), 1);
        EXPECT_TRUE(ShownNames().empty());
        // The path belongs in the log only; the caller must not see it.
        EXPECT_EQ(Sent().find(RecordPath().string()), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(RecordPath()));
        ASSERT_TRUE(std::filesystem::exists(log));
        const std::string entry = platform::ReadWholeFile(log);
        EXPECT_NE(entry.find("#  53 "), std::string::npos) << entry;
        EXPECT_NE(entry.find(RecordPath().string()), std::string::npos) << entry;
    }
}

TEST_F(BrowsingTest, ValuesBeyondSixteenBitsAreNoStartEvenInALargerFile) {
    // 40,000 records of NUL bytes: a sparse file.
    WriteBytes("");
    // With 40,000 records both start numbers below lie within the file, so 32768 can be refused
    // only for passing the signed 16-bit limit of 32767.
    std::filesystem::resize_file(RecordPath(), 40'000ull * formats::kRecordLength);
    Read(Feature::kForward, "32768", 0, "");
    EXPECT_EQ(TimesSent(" NO SUCH RECORD "), 1);
    machine.port.ClearSent();
    // Reading in reverse with N shows just record 32767, the highest number that can be given as a
    // start.
    Read(Feature::kReverse, "32767", 1, "N");
    ASSERT_EQ(ShownNames().size(), 1u);
    EXPECT_EQ(ShownNames()[0], "");  // 50 NULs, shown as blanks
}

TEST_F(BrowsingTest, RecordsOfAnyBytesAndAPartialLastRecordAreShown) {
    std::string bytes;
    // The first record runs through all 256 byte values, control characters included. Its shown
    // name is not compared below; what matters is that it counts as one record and that the next
    // is still read properly.
    for (std::size_t i = 0; i < formats::kRecordLength; ++i)
        bytes += static_cast<char>(i % 256);
    // Half a record and a little more counts as one; the rest reads as blanks.
    const std::string partial(
        formats::RecordBytes(fakes::MakeRecord({"PARTIAL", {}, {}})).substr(0, 1400));
    WriteBytes(bytes + partial);
    Read(Feature::kForward, "1", 2, "Y");
    ASSERT_EQ(ShownNames().size(), 2u);
    EXPECT_EQ(ShownNames()[1], "PARTIAL");
    EXPECT_EQ(TimesSent("Prevention / Misc. :"), 2);
    EXPECT_EQ(TimesSent("End Of Medical Records"), 1);
    // The partial record's missing part is filled in for display only: the file keeps its length.
    EXPECT_EQ(std::filesystem::file_size(RecordPath()), formats::kRecordLength + 1400);
}

TEST_F(BrowsingTest, SearchWordLooksAtNameAndDefinitionOnly) {
    WriteRecords({
        {"MEASLES", {"A HIGHLY CONTAGIOUS VIRAL ILLNESS"}, {"RASH"}},
        {"Q FEVER", {"CAUGHT FROM FARM ANIMALS"}, {"HIGH FEVER"}},
        {"MUMPS", {"", "", "SWOLLEN GLANDS ON THE THIRD LINE"}, {"FEVER"}},
    });
    struct Case {
        const char* name;
        std::string word;
        std::string answer;
        Names shown;
    };
    // RASH stands only among the symptoms of MEASLES, so finding nothing proves that they are not
    // searched. "Q " keeps its trailing blank and finds Q FEVER, whereas Q alone leaves the
    // search.
    const Case cases[] = {
        {"in a definition, any case", "contagious", "Y", {"MEASLES"}},
        {"in a name", "mumps", "Y", {"MUMPS"}},
        {"any definition line", "third line", "Y", {"MUMPS"}},
        {"not in the symptoms", "RASH", "Y", {}},
        {"Q and a blank is a word like any other", "Q ", "Y", {"Q FEVER"}},
        {"an empty word matches every record", "", "Y", {"MEASLES", "Q FEVER", "MUMPS"}},
        {"n at MORE stops", "", "n", {"MEASLES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        Search(c.word, c.shown.size(), c.answer);
        EXPECT_EQ(ShownNames(), c.shown);
        EXPECT_EQ(TimesSent("MORE : ["), static_cast<int>(c.shown.size()));
        EXPECT_EQ(TimesSent("Press ("), 1);
        // Unlike the two reading features, a search closes with the Press pause and no
        // end-of-records line.
        EXPECT_EQ(TimesSent("End Of Medical Records"), 0);
    }
}

TEST_F(BrowsingTest, SearchWordQReturnsAtOnce) {
    for (const std::string word : {"q", "Q"}) {
        SCOPED_TRACE(word);
        machine.port.ClearSent();
        // No second Enter is queued, because leaving with Q brings no pause.
        Type(word + "\r");
        ASSERT_FALSE(Ends([&] { salvia.SearchByWord(); }));
        const std::string heading = "Reading/Scanning Medical Records by Global Search Word";
        EXPECT_EQ(CentredOn(2, heading.size()), heading);
        EXPECT_EQ(text::TrimRight(Row(4)),
                  "Enter SearchWord to Find in Definition or Name  : " + word);
        EXPECT_EQ(TimesSent("Press ("), 0);
        // No records were written for this test, so the check shows that leaving with Q does not
        // create the file.
        EXPECT_FALSE(std::filesystem::exists(RecordPath()));
    }
}

}  // namespace

namespace {

// A record file torn by a failed append (five whole records and 646 bytes of a sixth): the
// features read the whole records as ever, and the sysop is told once a visit, in the error
// log and the node's notice, however many times the file is read.
TEST_F(BrowsingTest, ADamagedFileIsReadAndToldOnceAVisit) {
    WriteRecords(kFive);
    const std::string sound = platform::ReadWholeFile(RecordPath());
    // These 646 bytes are too few to count as a sixth record, unlike the 1400-byte tail in the
    // test of partial records, which is shown as one.
    WriteBytes(sound + std::string(646, 'x'));

    // Reading forward from 4 must stop after FIVE, so keys for two records are enough. This run
    // and the two after it belong to one visit and read the same damaged file.
    Read(Feature::kForward, "4", 2, "Y");
    EXPECT_EQ(ShownNames(), (Names{"FOUR", "FIVE"}));
    Read(Feature::kReverse, "5", 1, "N");
    Search("", 5, "Y");

    const std::string log = platform::ReadWholeFile(machine.directory.Path() / "PORTICO.ERR");
    const std::string damage = RecordPath().string() +
                               " is damaged: 646 bytes after its 5 whole records, short of a "
                               "record (salvia-db repair cuts them off)";
    // Equal first and last positions mean the message is not repeated, but they would also be
    // equal if it were absent. The search for the whole log line below rules that out.
    EXPECT_EQ(log.find(damage), log.rfind(damage)) << log;
    EXPECT_NE(log.find("Portico: ERROR #  62 "), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n  " + damage + "\r\n"), std::string::npos) << log;
    // Reading only reports the damage: the extra bytes must still be there afterwards.
    EXPECT_EQ(platform::ReadWholeFile(RecordPath()), sound + std::string(646, 'x'));
}

}  // namespace
