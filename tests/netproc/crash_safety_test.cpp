// What a run does about a run cut short, a configuration that cannot work and settings files
// that are no files: the journal, the recovery, the checks before anything moves.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "board.h"
#include "formats/query_file.h"
#include "netproc/journal.h"
#include "netproc/netmail.h"
#include "netproc/publish.h"
#include "netproc/run_error.h"

namespace {
namespace fs = std::filesystem;
using tansy_testing::Board;
using tansy_testing::kOneBoard;
using tansy_testing::MakeRecord;
using Lines = std::vector<std::string>;

// The names of finished messages only: temporary files, named like .tansy-1-3.tmp, do not match
// the pattern, so tests can count messages without them.
Lines Messages(const Board& board) {
    return platform::FindFiles(board.netmail, "*.msg");
}

// Journal lines are fields separated by blanks, so an encoded field must be one token that is
// never empty and holds no blank or line feed. The empty field, "-" and "%2D" must also stay
// distinct, or a name that looks like an escape would come back as another one.
TEST(JournalTest, FieldsOfAnyBytesComeBack) {
    for (const std::string field :
         {"", "-", "plain.SLV", "a b,c.SLV", "100%", "\r\n\x01\xff", "%2D", "--"}) {
        SCOPED_TRACE(field);
        const std::string encoded = tansy::EncodeField(field);
        EXPECT_EQ(encoded.find_first_of(" \n"), std::string::npos);
        EXPECT_FALSE(encoded.empty());
        EXPECT_EQ(tansy::DecodeField(encoded), field);
    }
}

TEST(JournalTest, JobsComeBackAsWrittenAndACutLastLineIsDropped) {
    Board board;
    fs::create_directory(board.spool);
    const fs::path path = board.spool / tansy::kJournalName;
    {
        // The inner scope matters: the journal is held until it is destroyed, and opening it again
        // below would throw if this one were still alive.
        tansy::Journal journal(path);
        EXPECT_THROW(tansy::Journal second(path), tansy::RunError);  // one run at a time
        tansy::Job job;
        job.id = journal.NewJobId();
        job.kind = tansy::JobKind::kAnswer;
        job.source = "a b.SLV";
        job.sourceIdentity = tansy::FileIdentity{1, 2, 3, 4};
        tansy::Attachment reply;
        reply.temporary = ".tansy-1-2.tmp";
        reply.name = "03050905.REP";
        reply.to.push_back({{2, 250, 7, 0}, {"2", " 250", "7", "0"}});
        // The message slot has to exist in the plan, since later entries refer to attachments and
        // messages by their index within the job.
        reply.messages.resize(1);
        job.attachments.push_back(reply);
        journal.Plan(job);
        // Changes after the plan are added as entries of their own: attachment 0 gets a new name,
        // then its message 0 gets a temporary file.
        journal.Rename(job.id, 0, "0305A000.REP");
        journal.Message(job.id, 0, 0, ".tansy-1-3.tmp");
        journal.Sync();
    }
    std::string bytes = Board::Read(path);
    // If the cut line were believed, job 1 would count as done and its remaining steps would be
    // skipped. Without a line end it can't be told from a longer entry, such as one for job 12.
    Board::Write(path, bytes + "done 1");  // no line end: cut by a crash
    {
        tansy::Journal journal(path);
        const auto jobs = journal.Read();
        ASSERT_EQ(jobs.size(), 1u);
        const tansy::Job& job = jobs[0];
        EXPECT_EQ(job.source, "a b.SLV");
        EXPECT_TRUE(job.planned);
        EXPECT_FALSE(job.done);
        EXPECT_EQ(job.sourceIdentity, (tansy::FileIdentity{1, 2, 3, 4}));
        ASSERT_EQ(job.attachments.size(), 1u);
        // Reading replays the later entries over the plan, so the new name replaces 03050905.REP
        // and the empty message slot is filled.
        EXPECT_EQ(job.attachments[0].name, "0305A000.REP");
        EXPECT_EQ(job.attachments[0].to.at(0).text[1], " 250");
        EXPECT_EQ(job.attachments[0].messages.at(0), ".tansy-1-3.tmp");
        EXPECT_EQ(Board::Read(path), bytes);  // the cut line is gone from the file
        // Numbering goes on after the highest job read, here 1, so new entries can't be mistaken
        // for those of an older job.
        EXPECT_EQ(journal.NewJobId(), 2);
    }

    // Both lines are ended, so neither passes as a cut last line. A journal with content it does
    // not know is refused as a whole, because acting on half of it could lose or repeat work.
    Board::Write(path, "job 1 send x.SLV -\nsomething else\n");
    tansy::Journal foreign(path);
    EXPECT_THROW(foreign.Read(), tansy::RunError);
}

// The reply a cut-short run wrote to Q.SLV of 2:250/7.
const std::string kReplyToQ = "From : Tansy @ 2:250/1.0\r\nDate : x\r\nJANE ROE\r\n";

// The job of a run that answered Q.SLV of the inbound with kReplyToQ, its reply's temporary
// written into the spool folder, as the journal records it.
tansy::Job AnswerToQ(const Board& board, tansy::Journal& journal) {
    tansy::Job answer;
    answer.id = journal.NewJobId();
    answer.kind = tansy::JobKind::kAnswer;
    answer.source = "Q.SLV";
    answer.sourceIdentity = tansy::IdentityOf(board.inbound / "Q.SLV");
    tansy::Attachment reply;
    reply.temporary = tansy::WriteTemporary(board.spool, kReplyToQ);
    reply.name = "03050905.REP";
    reply.to.push_back({{2, 250, 7, 0}, {"2", "250", "7", "0"}});
    reply.messages.resize(1);
    answer.attachments.push_back(reply);
    return answer;
}

// A run that was cut short after its answer was recorded whole, and one cut short before:
// the first is finished, the second undone, and both are said on the console.
TEST(RecoveryTest, ARecordedJobIsFinishedAndAnUnrecordedOneUndone) {
    Board board;
    board.WriteRecords({MakeRecord("MEASLES")});
    Board::Write(board.inbound / "Q.SLV", Board::Query("measles", "JANE ROE", "7"));
    fs::create_directory(board.spool);
    {
        tansy::Journal journal(board.spool / tansy::kJournalName);
        journal.Plan(AnswerToQ(board, journal));

        tansy::Job cut;
        cut.id = journal.NewJobId();
        cut.kind = tansy::JobKind::kSend;
        cut.source = "LATE.SLV";
        journal.Plan(cut);
        journal.Sync();
        // The second job's "planned" line never reached the disk.
        std::string bytes = Board::Read(journal.Path());
        bytes.resize(bytes.rfind("planned 2"));
        Board::Write(journal.Path(), bytes);
    }
    tansy::WriteTemporary(board.netmail, "a message half made");

    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_EQ(Board::Read(board.spool / "03050905.REP"), kReplyToQ);
    ASSERT_EQ(Messages(board), (Lines{"2.msg"}));
    EXPECT_EQ(Board::Subject(board.netmail / "2.msg"), (board.spool / "03050905.REP").string());
    // Answered once: the query is gone, and the run did not answer it again.
    EXPECT_TRUE(Board::Files(board.inbound).empty());
    EXPECT_EQ(board.Spooled(), (Lines{"03050905.REP"}));
    EXPECT_TRUE(
        board.console.Shows("The last run was cut short during the answer to Q.SLV: "
                            "finished (1 files, 1 messages in all)"));
    EXPECT_TRUE(board.console.Shows(
        "The last run was cut short before the sending of LATE.SLV had begun: undone"));
    EXPECT_TRUE(board.console.Shows("Removed 1 temporary files that a run cut short left in " +
                                    board.netmail.string()));
    for (const fs::path& folder : {board.netmail, board.spool, board.door}) {
        for (const std::string& name : Board::Files(folder))
            EXPECT_FALSE(platform::IsTemporaryName(name, tansy::TemporariesIn(folder))) << name;
    }
    EXPECT_EQ(fs::file_size(board.spool / tansy::kJournalName), 0u);
}

// A run cut short during an answer, then a run without the netmail folder: that run moves
// the replies in and leaves the answer (its reply's temporary too) in the journal; the first
// run with the folder finishes it, once.
TEST(RecoveryTest, AnAnswerCutShortWaitsInTheJournalWhileTheNetmailFolderIsMissing) {
    Board board;
    board.WriteRecords({MakeRecord("MEASLES")});
    board.WriteNodeList({"7"});
    Board::Write(board.inbound / "Q.SLV", Board::Query("measles", "JANE ROE", "7"));
    fs::create_directory(board.spool);
    {
        tansy::Journal journal(board.spool / tansy::kJournalName);
        journal.Plan(AnswerToQ(board, journal));
        journal.Sync();
    }
    Board::Write(board.inbound / "R.REP", "From\r\nDate\r\nJOHN DOE\r\n");
    fs::remove(board.netmail);

    EXPECT_EQ(board.Run(), 1);
    EXPECT_TRUE(board.console.Shows(
        "The last run was cut short during the answer to Q.SLV: it is finished once the netmail "
        "folder is there"));
    EXPECT_TRUE(fs::exists(board.door / "R.REP"));
    EXPECT_EQ(Board::Files(board.inbound), (Lines{"Q.SLV"}));

    fs::create_directory(board.netmail);
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_TRUE(
        board.console.Shows("The last run was cut short during the answer to Q.SLV: finished"));
    EXPECT_EQ(board.Spooled(), (Lines{"03050905.REP"}));
    EXPECT_EQ(Board::Read(board.spool / "03050905.REP"), kReplyToQ);
    EXPECT_EQ(Messages(board), (Lines{"2.msg"}));
    EXPECT_TRUE(Board::Files(board.inbound).empty());
    ASSERT_EQ(board.Run(), 0);
    EXPECT_EQ(Messages(board), (Lines{"2.msg"}));
}

// The clean-up at a run's start takes only what a cut-short run left: a temporary of tansy's
// that nobody holds. Whatever else bears such a name is left alone and does not stop the run
// (a folder of that name once made every run fail on its removal).
TEST(RecoveryTest, TheCleanUpTakesOnlyACutShortRunsTemporaries) {
    Board board;
    fs::create_directories(board.spool);
    const std::string dead = tansy::WriteTemporary(board.netmail, "a message half made");
    const fs::path folder = board.netmail / ".tansy-1-0000abcd.tmp";
    fs::create_directory(folder);
    const fs::path link = board.netmail / ".tansy-2-0000abcd.tmp";
    fs::create_symlink(board.door / "node.dat", link);
    const fs::path other = board.netmail / ".tansy-notes.tmp";  // not a name tansy gives
    Board::Write(other, "the sysop's");
    // A writer still at work holds its temporary locked.
    const platform::TemporaryFile held(tansy::TemporariesIn(board.netmail), 0644);

    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_FALSE(fs::exists(board.netmail / dead));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(held.Path()));
    EXPECT_TRUE(board.console.Shows("Removed 1 temporary files that a run cut short left in " +
                                    board.netmail.string()));
}

// A door killed while it wrote a query left the query's temporary in the door's folder: the
// next run removes it, and leaves the one a door at work holds. Neither is taken for a query.
TEST(RecoveryTest, TheCleanUpTakesTheTemporaryOfAQueryADoorWasKilledWriting) {
    Board board;
    Board::Write(board.door / "node.dat", kOneBoard);
    const platform::Temporaries staging = formats::QueryTemporaries(board.door);
    const std::string dead = platform::WriteTemporary(staging, Board::Query("x"));
    const platform::TemporaryFile held(staging, 0600);

    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_FALSE(fs::exists(board.door / dead));
    EXPECT_TRUE(fs::exists(held.Path()));
    EXPECT_TRUE(board.console.Shows(
        "Removed 1 query temporary files that a door cut short left in " + board.door.string()));
    EXPECT_TRUE(Messages(board).empty());
}

// A console that ends the run, as a kill would, at its first line of cutAt: nothing after that
// point is done, and nothing is tidied up.
class CuttingConsole final : public tansy::Console {
  public:
    explicit CuttingConsole(std::string cutAt) : cutAt_(std::move(cutAt)) {}
    void ClearScreen() override {}
    void Line(std::string_view text, tansy::Colour) override {
        if (text == cutAt_) throw std::runtime_error("killed");
    }

  private:
    std::string cutAt_;
};

// A run killed after it recorded its copies, before their messages were in place: the next
// run sends them, and once they are gone (sent) no later copy takes one of their names, as
// the board's counter was on the disk before the journal named them.
TEST(RecoveryTest, NamesACutShortRunMayHaveSentAreNeverGivenAgain) {
    Board board;
    Board::Write(board.door / "node.dat", kOneBoard + kOneBoard);
    Board::Write(board.door / "A.SLV", Board::Query("first"));
    CuttingConsole killed("A.SLV");  // the send's heading, just before its messages
    std::ostringstream errors;
    ASSERT_EQ(tansy::RunTansy(board.door, board.clock, killed, errors, nullptr), 1);
    EXPECT_EQ(Board::Read(board.spool / tansy::kCounterName), "2\n");
    EXPECT_TRUE(Messages(board).empty());

    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_TRUE(board.console.Shows("The last run was cut short during the sending of A.SLV"));
    EXPECT_EQ(Messages(board), (Lines{"2.msg", "3.msg"}));
    const Lines first = board.Spooled();
    EXPECT_EQ(first, (Lines{Board::Sent(0, ".SLV"), Board::Sent(1, ".SLV")}));
    for (const std::string& message : Messages(board))
        fs::remove(board.netmail / message);  // sent

    Board::Write(board.door / "B.SLV", Board::Query("second"));
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_EQ(board.Spooled(), (Lines{Board::Sent(2, ".SLV"), Board::Sent(3, ".SLV")}));
}

TEST(RunTest, AQueryIsKeptUntilItsMessagesAreWrittenAndTaken) {
    // The netmail folder is missing: the run ends before the query moves.
    Board board;
    Board::Write(board.door / "node.dat", kOneBoard);
    Board::Write(board.door / "A.SLV", Board::Query("x"));
    fs::remove(board.netmail);
    EXPECT_EQ(board.Run(), 1);
    EXPECT_TRUE(fs::exists(board.door / "A.SLV"));
    EXPECT_TRUE(board.Spooled().empty());

    // Once it is there, the query is sent; it stays spooled until the tosser has taken it.
    fs::create_directory(board.netmail);
    ASSERT_EQ(board.Run(), 0) << board.errors.str();
    EXPECT_EQ(Messages(board), (Lines{"2.msg"}));
    ASSERT_EQ(board.Run(), 0);
    EXPECT_EQ(board.Spooled(), (Lines{Board::Sent(0, ".SLV")}));
    EXPECT_FALSE(board.console.Shows("Removed"));
    fs::remove(board.netmail / "2.msg");  // taken: the tosser deletes a kill-sent message
    ASSERT_EQ(board.Run(), 0);
    EXPECT_TRUE(board.Spooled().empty());
    EXPECT_TRUE(Messages(board).empty());  // and nothing was sent again
}

TEST(RunTest, AConfigurationThatCannotWorkEndsTheRunBeforeAnythingMoves) {
    struct Case {
        const char* name;
        std::function<void(Board&)> arrange;
        std::string message;
    };
    auto config = [](const std::string& zone, const std::string& point) {
        return [zone, point](Board& b) {
            Board::Write(b.door / "MAIL.CFG", "x\r\n" + zone + "\r\n250\r\n1\r\n" + point + "\r\n" +
                                                  b.door.string() + "\r\n" + b.netmail.string() +
                                                  "\r\n" + b.inbound.string() + "\r\n");
        };
    };
    const Case cases[] = {
        {"a word for the zone", config("zone", "0"),
         "MAIL.CFG: the zone \"zone\" is no number in 1..32767"},
        {"zone 0", config("0", "0"), "the zone \"0\" is no number in 1..32767"},
        {"no inbound", [](Board& b) { fs::remove(b.inbound); },
         "inbound (line 8 of MAIL.CFG) does not exist; create it, or name the mailer's secure "
         "inbound in line 8 of MAIL.CFG"},
        {"a file for the netmail folder",
         [](Board& b) {
             fs::rename(b.netmail, b.root / "elsewhere");
             Board::Write(b.netmail, "not a folder");
         },
         "(line 7 of MAIL.CFG) is no folder; name the folder the tosser takes netmail from in "
         "line 7 of MAIL.CFG"},
        {"a file for the spool folder",
         [](Board& b) {
             Board::Write(b.root / "spool", "not a folder");
             b.WriteMailConfig({(b.root / "spool").string()});
         },
         "(line 9 of MAIL.CFG) is no folder; name another in line 9 (empty: tansy.out in the "
         "door's directory) of MAIL.CFG"},
        {"a door's directory that is gone",
         [](Board& b) {
             Board::Write(b.door / "MAIL.CFG",
                          "x\r\n2\r\n250\r\n1\r\n0\r\n" + (b.root / "gone").string() + "\r\n" +
                              b.netmail.string() + "\r\n" + b.inbound.string() + "\r\n");
         },
         "gone (line 6 of MAIL.CFG) does not exist; create it, or name the door's directory in "
         "line 6 of MAIL.CFG"},
        {"node.dat with a word",
         [](Board& b) { Board::Write(b.door / "node.dat", "2\r\n250\r\nnode\r\n0\r\n"); },
         "node.dat: the node \"node\" is no number in 0..32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        Board::Write(board.door / "node.dat", kOneBoard);
        Board::Write(board.door / "A.SLV", Board::Query("x"));
        Board::Write(board.root / "reply.REP", "From\r\nDate\r\nJANE ROE\r\n");
        c.arrange(board);
        if (fs::is_directory(board.inbound)) {
            fs::copy_file(board.root / "reply.REP", board.inbound / "A.REP");
        }
        EXPECT_EQ(board.Run(), 1);
        EXPECT_NE(board.errors.str().find(c.message), std::string::npos) << board.errors.str();
        EXPECT_TRUE(fs::exists(board.door / "A.SLV"));
        EXPECT_FALSE(fs::exists(board.door / "A.REP"));
        EXPECT_FALSE(fs::exists(board.spool));
        EXPECT_FALSE(board.console.Shows("DONE!"));
    }
}

// A number is read as far as it goes: a comment after it leaves the run going, and the console
// says what was not read. Queries go out from the board's address as the numbers give it.
TEST(RunTest, ACommentAfterANumberOfMailCfgIsAWarningNotAnError) {
    Board board;
    Board::Write(board.door / "MAIL.CFG",
                 "x\r\n2  ; our zone\r\n250\r\n1\r\n0   point\r\n" + board.door.string() + "\r\n" +
                     board.netmail.string() + "\r\n" + board.inbound.string() + "\r\n");
    Board::Write(board.door / "node.dat", kOneBoard);
    Board::Write(board.door / "A.SLV", Board::Query("x"));
    EXPECT_EQ(board.Run(), 0) << board.errors.str();
    const std::string config = (board.door / "MAIL.CFG").string();
    EXPECT_TRUE(board.console.Shows("line 2 of " + config +
                                    ": \"; our zone\" after the zone 2 is not read"));
    EXPECT_TRUE(
        board.console.Shows("line 5 of " + config + ": \"point\" after the point 0 is not read"));
    EXPECT_TRUE(board.console.Shows("DONE!"));
}

// Each file must be refused before it is read to its end: /dev/zero never ends, and opening a FIFO
// for reading normally blocks until something writes to it. A failure here could therefore show as
// a hang.
TEST(RunTest, SettingsFilesThatAreNoRegularFilesAreRefusedAtOnce) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const fs::path&)> make;
        std::string message;
    };
    // Links are judged by what they point to, so the one to /dev/zero is reported as a character
    // device. The size case writes 5 << 20 = 5242880 bytes against a limit of 4194304.
    const Case cases[] = {
        {"node.dat linked to /dev/zero", "node.dat",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "(a character device): not a regular file"},
        {"node.dat a FIFO", "node.dat", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); },
         "(a FIFO): not a regular file"},
        {"node.dat a folder", "node.dat", [](const fs::path& p) { fs::create_directory(p); },
         "(a directory): not a regular file"},
        {"node.dat of 5 MB", "node.dat",
         [](const fs::path& p) { Board::Write(p, std::string(5 << 20, '\n')); },
         "(more than 4194304 bytes)"},
        {"MAIL.CFG linked to /dev/zero", "MAIL.CFG",
         [](const fs::path& p) {
             // The Board constructor has already written MAIL.CFG, and a link can't be created
             // over an existing name. The node.dat cases need no such step.
             fs::remove(p);
             fs::create_symlink("/dev/zero", p);
         },
         "(a character device): not a regular file"},
        {"MAIL.CFG a FIFO", "MAIL.CFG",
         [](const fs::path& p) {
             fs::remove(p);
             ::mkfifo(p.c_str(), 0644);
         },
         "(a FIFO): not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        // Waits in the door folder to show that a refused settings file stops the run before it is
        // sent.
        Board::Write(board.door / "A.SLV", Board::Query("x"));
        c.make(board.door / c.file);
        EXPECT_EQ(board.Run(), 1);
        EXPECT_NE(board.errors.str().find(c.message), std::string::npos) << board.errors.str();
        EXPECT_TRUE(fs::exists(board.door / "A.SLV"));
    }
}

}  // namespace
