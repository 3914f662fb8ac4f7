// PCBOARD.SYS and USERS.SYS with PCBOARD.DAT and the caller's user-file record, read from a
// door directory holding the fixtures of tests/data/dropfiles/pcboard.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"

namespace dropfiles::testing {
namespace {

// Gives every test a complete, valid set of the four files. Each test then removes, patches or
// replaces just what it is about, and since the directory is its own, nothing has to be put back
// for the next test.
class PcboardTest : public DropFileTest {
  protected:
    PcboardTest() {
        for (const char* name : {"PCBOARD.SYS", "PCBOARD.DAT", "USERS", "USERS.SYS"}) {
            Install(std::string("pcboard/") + name, name);
        }
    }
    void Patch(const char* name, std::size_t offset, std::string_view bytes) {
        // Overwrites bytes in place, so the record keeps its length as long as the patch fits. A
        // changed length would be a different failure, since the readers check for short records.
        WriteFile(dir_ / name, Patched(ReadFile(dir_ / name), offset, bytes));
    }
    // What a read of path ends with, when it ends with an Error.
    template <typename Error>
    std::optional<Error> ReadEndsWith(std::string_view path) {
        // Returns the error by value so that a test can look at it after the read. An exception of
        // another type is not caught here and fails the test, so the type asked for is part of
        // what is checked.
        SessionInfo session = StartUp(path);
        try {
            ReadDropFile(session, Context());
        } catch (const Error& e) {
            return e;
        }
        // The read succeeded. Callers test for this with ASSERT_TRUE before they use the error.
        return std::nullopt;
    }
};

TEST_F(PcboardTest, PcboardSysWithItsUserRecord) {
    const SessionInfo s = Read("PCBOARD.SYS");
    EXPECT_EQ(s.dropFileType, kPcboardSys);
    EXPECT_EQ(s.localScreenOn, -1);
    EXPECT_EQ(s.printerOn, 0);
    EXPECT_EQ(s.pageBell, -1);
    EXPECT_EQ(s.callerAlarm, 0);
    EXPECT_EQ(s.sysopNext, "");
    EXPECT_EQ(s.errorCorrected, -1);
    EXPECT_EQ(s.graphicsMode, "Y");
    EXPECT_EQ(s.colorOn, -1);
    EXPECT_EQ(s.lockedSpeed, "38400");
    EXPECT_EQ(s.connectSpeed, "14400");
    EXPECT_EQ(s.userRecordNumber, 2);
    EXPECT_EQ(s.userFirstName, "JOHN");
    EXPECT_EQ(s.password, "SECRET");
    // 16 * 60 + 5 = 965, the same moment as the text below.
    EXPECT_EQ(s.logonMinute, 965);
    EXPECT_EQ(s.logonTime, "16:05");
    EXPECT_EQ(s.timeLimit, 90);
    EXPECT_EQ(s.lastConference, "1");
    EXPECT_EQ(s.userName, "JOHN Q PUBLIC");
    EXPECT_EQ(s.minutesLeft, 60);
    EXPECT_EQ(s.nodeNumber, 1);
    EXPECT_EQ(s.comPort, 2);
    // The caller's record, number 2 of the user file.
    EXPECT_EQ(s.userCity, "SPRINGFIELD, IL");
    EXPECT_EQ(s.dataPhone, "217-555-3434");
    EXPECT_EQ(s.homePhone, "217-555-1212");
    // The last call date is given as month, day and year with hyphens, while the scan and
    // expiration dates stay in the year-first form of the record.
    EXPECT_EQ(s.lastCallDate, "12-21-94");
    EXPECT_EQ(s.expertMode, "Y");
    EXPECT_EQ(s.protocol, "Z");
    EXPECT_EQ(s.lastScanDate, "941220");
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.timesOn, 42);
    EXPECT_EQ(s.screenLines, 24);
    EXPECT_EQ(s.uploads, 3);
    EXPECT_EQ(s.downloads, 25);
    // The blanks that pad the field in the user file are kept. Reading the same comment from
    // USERS.SYS gives it without them.
    EXPECT_EQ(s.userComment, "Likes herbal tea              ");
    EXPECT_EQ(s.usedToday, 30);
    EXPECT_EQ(s.expirationDate, "991231");
    // Records count from 1 and take 400 bytes each, so number 2 starts at (2 - 1) * 400. The
    // offset is kept in the session along with the path of the user file.
    EXPECT_EQ(s.kept.userRecordOffset, 400u);
}

TEST_F(PcboardTest, PcboardSysFields) {
    struct Case {
        const char* name;
        std::size_t offset;
        // Converted to a string_view up to the first NUL, so a zero byte cannot be patched in this
        // way. Int16Bytes serves for such values elsewhere.
        const char* bytes;
        std::function<void(const SessionInfo&)> check;
    } cases[] = {
        {"speed Local", 18, "Local",
         [](const SessionInfo& s) {
             // The speed is taken as local whatever its case, and the session gets it in capitals.
             // The graphics byte is stricter: a small "y" counts as no.
             EXPECT_EQ(s.connectSpeed, "LOCAL");
             EXPECT_EQ(s.localMode, 1);
         }},
        {"graphics in lower case", 11, "y",
         [](const SessionInfo& s) {
             EXPECT_EQ(s.graphicsMode, "N");
             EXPECT_EQ(s.colorOn, 0);
         }},
        {"sysop next N", 8, "N", [](const SessionInfo& s) { EXPECT_EQ(s.sysopNext, "N"); }},
        {"node byte 2", 111, "\x02", [](const SessionInfo& s) { EXPECT_EQ(s.nodeNumber, 2); }},
        {"port digit 0, no range check", 125, "0",
         [](const SessionInfo& s) { EXPECT_EQ(s.comPort, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the original record back, so the patch of the case before does not stay in the
        // file.
        Install("pcboard/PCBOARD.SYS", "PCBOARD.SYS");
        Patch("PCBOARD.SYS", c.offset, c.bytes);
        c.check(Read("PCBOARD.SYS"));
    }
}

TEST_F(PcboardTest, SysopNextFromPcboardDat) {
    WriteFile(dir_ / "PCBOARD.DAT", WithLine(ReadFile(dir_ / "PCBOARD.DAT"), 78, "-1"));
    EXPECT_EQ(Read("PCBOARD.SYS").sysopNext, "X");
    // With both set, the byte in PCBOARD.SYS wins over the switch in PCBOARD.DAT.
    Patch("PCBOARD.SYS", 8, "N");
    EXPECT_EQ(Read("PCBOARD.SYS").sysopNext, "N");
}

TEST_F(PcboardTest, PcbdatNamesPcboardDatWherever) {
    std::filesystem::create_directories(dir_ / "pcb");
    std::filesystem::rename(dir_ / "PCBOARD.DAT", dir_ / "pcb" / "pcboard.dat");
    // The variable spells the directory and the file in capitals while both are lower case on
    // disk. None is left in the door directory, so the city can be read only if PCBDAT is followed
    // and case is ignored.
    environment_.Set("PCBDAT", (dir_ / "PCB" / "PCBOARD.DAT").string());
    EXPECT_EQ(Read("PCBOARD.SYS").userCity, "SPRINGFIELD, IL");
}

TEST_F(PcboardTest, TheStopsOfPcboardSys) {
    // The five bytes of the connect speed. A blank speed ends the start-up even though the record
    // has its full length and the other fields are valid.
    Patch("PCBOARD.SYS", 18, "     ");
    const auto blank = ReadEndsWith<ConfigurationError>("PCBOARD.SYS");
    ASSERT_TRUE(blank);
    EXPECT_NE(std::string(blank->what()).find("blank"), std::string::npos);
    EXPECT_EQ(blank->GetNotice().text, "");  // silently, and at once
    EXPECT_EQ(blank->GetNotice().seconds, 0);

    // One byte less than the record. The message names both sizes, and unlike the blank speed this
    // stop shows the caller a notice for 4 seconds.
    WriteFile(dir_ / "PCBOARD.SYS", Fixture("pcboard/PCBOARD.SYS").substr(0, 127));
    const auto shortFile = ReadEndsWith<ConfigurationError>("PCBOARD.SYS");
    ASSERT_TRUE(shortFile);
    EXPECT_EQ(std::string(shortFile->what()), "cannot read " + (dir_ / "PCBOARD.SYS").string() +
                                                  ": 127 bytes, shorter than its 128-byte record");
    EXPECT_EQ(shortFile->Code(), std::errc::no_message_available);  // reported
    EXPECT_EQ(shortFile->Line(), 50);
    EXPECT_EQ(shortFile->GetNotice().text, "Error reading PCBOARD.SYS\r\n");
    EXPECT_EQ(shortFile->GetNotice().seconds, 4);
    EXPECT_EQ(shortFile->Path(), dir_ / "PCBOARD.SYS");
}

TEST_F(PcboardTest, FailuresBehindPcboardSysCarryItsLine) {
    // Each arrange step breaks one file behind a valid PCBOARD.SYS, or the record number in it.
    // Number 0 is out of range before any reading, while number 4 would start at (4 - 1) * 400 =
    // 1200, where the file has no full record.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::errc code;
    } cases[] = {
        {"no PCBOARD.DAT", [&] { std::filesystem::remove(dir_ / "PCBOARD.DAT"); },
         std::errc::no_such_file_or_directory},
        {"PCBOARD.DAT of 118 lines",
         [&] { WriteFile(dir_ / "PCBOARD.DAT", FirstLines(Fixture("pcboard/PCBOARD.DAT"), 118)); },
         std::errc::no_message_available},
        {"no user file", [&] { std::filesystem::remove(dir_ / "USERS"); },
         std::errc::no_such_file_or_directory},
        {"user record number 0", [&] { Patch("PCBOARD.SYS", 23, Int16Bytes(0)); },
         std::errc::result_out_of_range},
        {"user record beyond the file", [&] { Patch("PCBOARD.SYS", 23, Int16Bytes(4)); },
         std::errc::no_message_available},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases delete and shorten these files, so all three are restored before the next one
        // is arranged.
        for (const char* name : {"PCBOARD.SYS", "PCBOARD.DAT", "USERS"}) {
            Install(std::string("pcboard/") + name, name);
        }
        c.arrange();
        const auto e = ReadEndsWith<DropFileError>("PCBOARD.SYS");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Code(), c.code);
        EXPECT_EQ(e->Line(), 50);
        EXPECT_EQ(e->GetNotice().text, "");  // no notice: the error report shows it
    }
}

TEST_F(PcboardTest, UserFilePathIsFoundIgnoringCaseAndTrailingBlanks) {
    std::filesystem::create_directories(dir_ / "Main");
    std::filesystem::rename(dir_ / "USERS", dir_ / "Main" / "users");
    WriteFile(dir_ / "PCBOARD.DAT", WithLine(ReadFile(dir_ / "PCBOARD.DAT"), 29, "MAIN\\USERS  "));
    const SessionInfo s = Read("PCBOARD.SYS");
    // The session keeps the name as it is on disk, not as PCBOARD.DAT spells it.
    EXPECT_EQ(s.kept.userFilePath, dir_ / "Main" / "users");
    EXPECT_EQ(s.userCity, "SPRINGFIELD, IL");
}

TEST_F(PcboardTest, UsersSysWithTheRecordsBesideIt) {
    // One read draws on all four files: PCBOARD.SYS beside it has to be readable, and PCBOARD.DAT
    // leads to the user file.
    const SessionInfo s = Read("USERS.SYS");
    EXPECT_EQ(s.dropFileType, kUsersSys);
    EXPECT_EQ(s.connectSpeed, "14400");
    EXPECT_EQ(s.userFirstName, "JOHN");
    EXPECT_EQ(s.userName, "JOHN Q PUBLIC");  // NUL-padded in USERS.SYS
    EXPECT_EQ(s.userCity, "SPRINGFIELD, IL");
    EXPECT_EQ(s.password, "SECRET");
    EXPECT_EQ(s.expertMode, "Y");
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.screenLines, 24);
    EXPECT_EQ(s.userComment, "Likes herbal tea");
    EXPECT_EQ(s.usedToday, 30);
    EXPECT_EQ(s.messagesLeft, 11);
    EXPECT_EQ(s.userAlias, "DOC");
    EXPECT_EQ(s.lastCallDate, "12-21-94");  // from the user file
    EXPECT_EQ(s.expirationDate, "991231");
}

TEST_F(PcboardTest, UsersSysAliasByVersion) {
    struct Case {
        const char* name;
        int version;
        std::size_t size;
        const char* flag;
        const char* alias;
    } cases[] = {
        {"version 1400 has no alias", 1400, 258, "1", ""},
        {"version 1500 with flag 0", 1500, 285, "0", ""},
        {"version 1500 with flag 1", 1500, 285, "1", "DOC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string record = Patched(Fixture("pcboard/USERS.SYS"), 0, Int16Bytes(c.version));
        // The flag is set before the cut, because at 258 bytes the last offset is 257 and the flag
        // no longer fits. The version decides how long the record is: 258 bytes for 1400, 285 for
        // 1500.
        record = Patched(record, 258, c.flag).substr(0, c.size);
        WriteFile(dir_ / "USERS.SYS", record);
        const SessionInfo s = Read("USERS.SYS");
        EXPECT_EQ(s.userAlias, c.alias);
        // The kept record has the length of its version, without filling the shorter one up to the
        // longer.
        EXPECT_EQ(s.kept.usersSys.size(), c.size);
    }
}

TEST_F(PcboardTest, UsersSysFailures) {
    std::filesystem::remove(dir_ / "PCBOARD.SYS");
    const auto noPcboardSys = ReadEndsWith<ConfigurationError>("USERS.SYS");
    ASSERT_TRUE(noPcboardSys);
    // As the companion of USERS.SYS, a missing PCBOARD.SYS is reported like one that is too short,
    // with the same notice. Named as the drop file itself, it fails with
    // no_such_file_or_directory.
    EXPECT_EQ(noPcboardSys->Code(), std::errc::no_message_available);
    EXPECT_EQ(noPcboardSys->GetNotice().text, "Error reading PCBOARD.SYS\r\n");

    // Has to be back before USERS.SYS is tried, because its absence would stop the read first and
    // hide the failures below.
    Install("pcboard/PCBOARD.SYS", "PCBOARD.SYS");
    // One byte short of the 285 that version 1500 needs.
    WriteFile(dir_ / "USERS.SYS", Fixture("pcboard/USERS.SYS").substr(0, 284));  // version 1500
    const auto shortUsers = ReadEndsWith<DropFileError>("USERS.SYS");
    ASSERT_TRUE(shortUsers);
    EXPECT_EQ(shortUsers->Code(), std::errc::no_message_available);

    std::filesystem::remove(dir_ / "USERS.SYS");
    const auto missing = ReadEndsWith<DropFileError>("USERS.SYS");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing->Line(), 0);
    EXPECT_EQ(missing->GetNotice().text, "");  // only PCBOARD.SYS has a notice of its own
}

TEST(DayNumber, OfExpirationDates) {
    // Day 1 is 1 January 1900. For 940101, 94 * 365 = 34310 days plus 23 leap days plus day 1 give
    // 34334. For 941221 the eleven months before add 334 and the day 20 more, 34688. Bad dates
    // give a number too, and no error.
    const std::pair<const char*, int> cases[] = {
        {"941221", 34688}, {"000000", 0},     {"991231", 36524},
        {"940101", 34334}, {"941301", 34334},  // month 13 adds nothing
        {"", 0},           {"-50101", 0},      // before 1900: the field's lower limit
    };
    for (const auto& [date, days] : cases) {
        SCOPED_TRACE(date);
        EXPECT_EQ(DayNumber(date), days);
    }
}

}  // namespace
}  // namespace dropfiles::testing
