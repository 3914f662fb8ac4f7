// The write-back at the end of a visit: each format read and written back through the files,
// the PCBoard record updates, values that do not fit their fields, and failures that must
// leave the BBS's files as they were.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"
#include "support/small_file_system.h"

namespace dropfiles::testing {
namespace {
namespace fs = std::filesystem;

using WriteBackTest = DropFileTest;

// Read, no time used in the door, no sysop change, written back: every file the format writes
// comes back byte for byte.
TEST_F(WriteBackTest, EveryFormatRoundTripsUnchanged) {
    // The path is what the session is started with; the list holds what must be on disk first.
    // Every listed file is compared after the write-back, companions too, so USERINFO.DAT fails if
    // its DOOR.SYS comes back altered.
    struct Case {
        const char* path;
        std::vector<std::pair<const char*, const char*>> files;  // fixture, name in the directory
    } cases[] = {
        {"DOOR.SYS", {{"door_sys/DOOR.SYS", "DOOR.SYS"}}},
        {"CALLINFO.BBS", {{"callinfo/CALLINFO.BBS", "CALLINFO.BBS"}}},
        {"USERINFO.DAT",
         {{"door_sys/DOOR.SYS", "DOOR.SYS"}, {"userinfo/USERINFO.DAT", "USERINFO.DAT"}}},
        {"DORINFO1.DEF", {{"dorinfo/DORINFO1.DEF", "DORINFO1.DEF"}}},
        {"SFDOORS.DAT", {{"sfdoors/SFDOORS.DAT", "SFDOORS.DAT"}}},
        {"TRIBBS.SYS", {{"tribbs/TRIBBS.SYS", "TRIBBS.SYS"}}},
        {"GTUSER.BBS", {{"gtuser/GTUSER.BBS", "GTUSER.BBS"}}},
        {"PCBOARD.SYS",
         {{"pcboard/PCBOARD.SYS", "PCBOARD.SYS"},
          {"pcboard/PCBOARD.DAT", "PCBOARD.DAT"},
          {"pcboard/USERS", "USERS"}}},
        {"USERS.SYS",
         {{"pcboard/PCBOARD.SYS", "PCBOARD.SYS"},
          {"pcboard/PCBOARD.DAT", "PCBOARD.DAT"},
          {"pcboard/USERS", "USERS"},
          {"pcboard/USERS.SYS", "USERS.SYS"}}},
        {"/ENIGMA/NODE1/DOOR.SYS", {{"enigma/DOOR.SYS", "enigma/node1/DOOR.SYS"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove_all(dir_);
        // Clearing the directory for each case took dir_ itself away, so this call makes it again,
        // along with the lower-case folders the last case installs into.
        fs::create_directories(dir_ / "enigma" / "node1");
        for (const auto& [fixture, name] : c.files)
            Install(fixture, name);
        std::string path = c.path;
        // For the last case the path ends in /ENIGMA/NODE1/DOOR.SYS while the folders on disk are
        // enigma/node1, so on a case-sensitive file system both the read and the write must match
        // each folder's name without regard to case.
        if (path.front() == '/') path = dir_.string() + path;  // an absolute path, upper-cased
        SessionInfo session = Read(path);
        SpendMinutes(session, 0);
        WriteDropFile(session, Context());
        for (const auto& [fixture, name] : c.files) {
            SCOPED_TRACE(name);
            std::string expected = Fixture(fixture);
            if (std::string_view(fixture) == "enigma/DOOR.SYS") {
                expected = WithLine(expected, 17, "12-22-26");  // the one line this format converts
            }
            EXPECT_EQ(ReadFile(dir_ / name), expected);
        }
        // The search goes into subfolders because the enigma case's file, and a temporary beside
        // it, would lie in enigma/node1 and not in dir_ itself.
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << "left behind: " << entry.path();
        }
    }
}

TEST_F(WriteBackTest, TimeSpentInTheDoorGoesBack) {
    Install("door_sys/DOOR.SYS", "DOOR.SYS");
    SessionInfo session = Read("DOOR.SYS");
    SpendMinutes(session, 20);
    WriteDropFile(session, Context());
    EXPECT_EQ(LineOf(ReadFile(dir_ / "DOOR.SYS"), 19), "40");

    // The same session is written a second time: 40 left less 50 would be -10, and the file must
    // say 0, not a negative number.
    session.sysopTimeAdjust = 50;  // the sysop took more than was left
    SpendMinutes(session, 0);
    WriteDropFile(session, Context());
    EXPECT_EQ(LineOf(ReadFile(dir_ / "DOOR.SYS"), 19), "0");
}

TEST_F(WriteBackTest, ADisappearedTextFileIsCreatedAnew) {
    Install("door_sys/DOOR.SYS", "door.sys");
    SessionInfo session = Read("DOOR.SYS");
    SpendMinutes(session, 0);
    // The old file goes after the read, so the write-back has only the session to build the text
    // from. With no door.sys left to match, the new file takes the name the session was started
    // with, DOOR.SYS.
    fs::remove(dir_ / "door.sys");
    WriteDropFile(session, Context());
    EXPECT_EQ(ReadFile(dir_ / "DOOR.SYS"), Fixture("door_sys/DOOR.SYS"));
}

// The BBS keeps its drop file elsewhere and links it into the door's directory: the write-back
// replaces the BBS's own file, with its mode, and the link stays a link.
TEST_F(WriteBackTest, ADropFileThatIsALinkIsReplacedAtItsTarget) {
    fs::create_directories(dir_ / "bbs" / "node1");
    Install("door_sys/DOOR.SYS", "bbs/node1/DOOR.SYS");
    // Mode 0640 is neither the usual 0644 of a newly created file nor the 0600 of a private
    // temporary, so a replacement that did not copy the old file's mode would show below.
    fs::permissions(dir_ / "bbs" / "node1" / "DOOR.SYS",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target is relative and so is resolved from dir_, the folder the link lies in, not from
    // the working directory.
    fs::create_symlink("bbs/node1/DOOR.SYS", dir_ / "DOOR.SYS");
    SessionInfo session = Read("DOOR.SYS");
    SpendMinutes(session, 20);
    WriteDropFile(session, Context());
    // Renaming a new file over the name DOOR.SYS would replace the link and leave the BBS's own
    // file stale; this check and the next, which reads by the target's path, catch both halves of
    // that.
    EXPECT_TRUE(fs::is_symlink(dir_ / "DOOR.SYS"));
    EXPECT_EQ(LineOf(ReadFile(dir_ / "bbs" / "node1" / "DOOR.SYS"), 19), "40");
    EXPECT_EQ(fs::status(dir_ / "bbs" / "node1" / "DOOR.SYS").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(WriteBackTest, GtuserAndUnknownTypesTouchNothing) {
    Install("gtuser/GTUSER.BBS", "GTUSER.BBS");
    SessionInfo session = Read("GTUSER.BBS");
    // A changed value makes sure that a write, if one happened, would not give back the fixture's
    // bytes.
    session.timeLeft = 1;
    // The time shows a rewrite even if it put the same bytes back; it is taken after the read and
    // before the first write-back.
    const auto before = fs::last_write_time(dir_ / "GTUSER.BBS");
    for (std::int16_t type : {0, 5, 9, 11, -1}) {
        session.dropFileType = static_cast<DropFileType>(type);
        WriteDropFile(session, Context());
    }
    EXPECT_EQ(ReadFile(dir_ / "GTUSER.BBS"), Fixture("gtuser/GTUSER.BBS"));
    EXPECT_EQ(fs::last_write_time(dir_ / "GTUSER.BBS"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A crash while the new file is written must not cost the BBS its drop file: the file-size
// limit makes the write fail after 100 bytes of the temporary file.
TEST_F(WriteBackTest, AFailedWriteLeavesTheOldFileWhole) {
    Install("door_sys/DOOR.SYS", "DOOR.SYS");
    SessionInfo session = Read("DOOR.SYS");
    // With ten minutes spent the new text differs from the old, so finding the fixture's bytes
    // afterwards proves that the old file stayed and not that an equal one replaced it.
    SpendMinutes(session, 10);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG instead, which
    // the door can report as an error.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, since an unprivileged process could
    // not raise it again to restore the old value.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The error is kept here and checked only after the limit and the handler are restored: the
    // limit holds for the whole process, and an ASSERT that returned early would leave it on for
    // the tests that follow.
    std::optional<std::error_code> failure;
    try {
        WriteDropFile(session, Context());
    } catch (const DropFileError& e) {
        failure = e.Code();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(failure) << "the write did not fail";
    EXPECT_EQ(*failure, std::errc::file_too_large);
    EXPECT_EQ(ReadFile(dir_ / "DOOR.SYS"), Fixture("door_sys/DOOR.SYS"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
        << "the half-written temporary file was left behind";
}

// A disk that is full: the write-back fails with the machine's reason, said once, and the
// drop file and its folder stay as they were.
TEST_F(WriteBackTest, OnAFullDiskTheFailureSaysItsReasonOnce) {
    testing_support::SmallFileSystem disk(16 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    const fs::path path = disk.Path() / "DOOR.SYS";
    // The stream is a temporary, closed at the end of this statement, so the whole fixture is on
    // the disk before it is read.
    std::ofstream(path, std::ios::binary) << Fixture("door_sys/DOOR.SYS");
    SessionInfo session = Read(path.string());
    SpendMinutes(session, 10);
    // Filling comes after the drop file is installed and read; any earlier and there would be no
    // room for the fixture itself.
    disk.Fill();

    std::string what;
    try {
        WriteDropFile(session, Context());
    } catch (const DropFileError& e) {
        EXPECT_EQ(e.Code(), std::errc::no_space_on_device);
        what = e.what();
    }
    ASSERT_FALSE(what.empty()) << "the write did not fail";
    const std::string reason = std::strerror(ENOSPC);
    EXPECT_NE(what.find(": " + reason), std::string::npos) << what;
    // The first and the last place of the reason are the same only if it occurs once; a message
    // that added the system's text twice would fail here.
    EXPECT_EQ(what.find(reason), what.rfind(reason)) << what;
    EXPECT_EQ(ReadFile(path), Fixture("door_sys/DOOR.SYS"));
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.Path()), fs::directory_iterator()), 2)
        << "a temporary was left beside the drop file and the filler";
}

// The four files are installed anew for each test, since GoogleTest builds a new fixture object
// every time; dir_ is ready by then because the base class is constructed first.
class PcboardWriteBackTest : public DropFileTest {
  protected:
    PcboardWriteBackTest() {
        for (const char* name : {"PCBOARD.SYS", "PCBOARD.DAT", "USERS", "USERS.SYS"}) {
            Install(std::string("pcboard/") + name, name);
        }
    }
    // Records are 400 bytes and the caller's is number 2, so it starts at (2 - 1) * 400 = 400.
    // Offsets used on the result count from the record's start.
    std::string UserRecord() { return ReadFile(dir_ / "USERS").substr(400, 400); }
};

TEST_F(PcboardWriteBackTest, PcboardSysCarriesTheVisit) {
    SessionInfo session = Read("PCBOARD.SYS");
    SpendMinutes(session, 20);  // 60 left, logged on at 16:05: 40 left, 35 used
    session.printerOn = 0;
    session.callerAlarm = -1;
    session.sysopNext = "X";
    WriteDropFile(session, Context());

    const std::string old = Fixture("pcboard/PCBOARD.SYS");
    const std::string now = ReadFile(dir_ / "PCBOARD.SYS");
    // This must stop the test on a short file, because the substr calls below throw when their
    // start lies past the end.
    ASSERT_EQ(now.size(), 128u);
    EXPECT_EQ(now.substr(109, 2), Int16Bytes(40));
    EXPECT_EQ(now.substr(54, 2), Int16Bytes(35));
    EXPECT_EQ(now.substr(2, 2), " 0");
    EXPECT_EQ(now.substr(6, 2), "-1");
    EXPECT_EQ(now.substr(8, 1), "X");
    EXPECT_EQ(now.substr(9, 45), old.substr(9, 45));  // 9, 12, 13 to 53
    // The three ranges step around the two binary fields checked above: 9 to 53, then 56 to 108,
    // then 111 to 127, leaving out bytes 54-55 and 109-110.
    EXPECT_EQ(now.substr(56, 53), old.substr(56, 53));
    EXPECT_EQ(now.substr(111), old.substr(111));
    // The user file: only the caller's record, and that as it was read.
    EXPECT_EQ(ReadFile(dir_ / "USERS"), Fixture("pcboard/USERS"));
}

TEST_F(PcboardWriteBackTest, Offset80IsLeftJustified) {
    WriteFile(dir_ / "PCBOARD.SYS", Patched(Fixture("pcboard/PCBOARD.SYS"), 80, " AB "));
    SessionInfo session = Read("PCBOARD.SYS");
    SpendMinutes(session, 0);
    WriteDropFile(session, Context());
    EXPECT_EQ(ReadFile(dir_ / "PCBOARD.SYS").substr(80, 4), "AB  ");

    // Through USERS.SYS the same bytes stay as they are.
    WriteFile(dir_ / "PCBOARD.SYS", Patched(Fixture("pcboard/PCBOARD.SYS"), 80, " AB "));
    // The first half left "AB  " in the file, so the leading space had to be patched in again;
    // without it this half would have nothing to tell apart.
    SessionInfo users = Read("USERS.SYS");
    SpendMinutes(users, 0);
    WriteDropFile(users, Context());
    EXPECT_EQ(ReadFile(dir_ / "PCBOARD.SYS").substr(80, 4), " AB ");
}

TEST_F(PcboardWriteBackTest, UsersSysRecord) {
    SessionInfo session = Read("USERS.SYS");
    SpendMinutes(session, 5);
    session.sysopTimeAdjust = 5;
    session.securityLevel = 120;
    session.expirationDate = "941221";
    WriteDropFile(session, Context());
    const std::string now = ReadFile(dir_ / "USERS.SYS");
    const std::string old = Fixture("pcboard/USERS.SYS");
    ASSERT_EQ(now.size(), 285u);
    EXPECT_EQ(now.substr(220, 2), Int16Bytes(35));  // 30 used today, 5 taken away
    // 34688 is above 32767, the largest signed 16-bit value; its two bytes are the same as those
    // of -30848.
    EXPECT_EQ(now.substr(222, 2), Int16Bytes(34688));
    EXPECT_EQ(now.substr(134, 6), "16:25 ");
    EXPECT_EQ(now.substr(145, 2), Int16Bytes(120));
    EXPECT_EQ(now.substr(224, 30), old.substr(224, 30));
    EXPECT_EQ(now.substr(154, 4), old.substr(154, 4));
    // The level goes to two files: two bytes in USERS.SYS and a single byte here. 120 is below
    // 128, so the char equals the int even where char is signed.
    EXPECT_EQ(UserRecord()[107], 120);
}

TEST_F(PcboardWriteBackTest, ValuesBeyondAFieldStopAtItsLimits) {
    // The field is a function because it must read the file after the write-back, not when the
    // table is built. In the last case 40 letters are cut to 24, and the field's 25th byte, at 400
    // + 25 + 24 = 449 in USERS, keeps its old value.
    struct Case {
        const char* name;
        std::function<void(SessionInfo&)> change;
        std::function<std::string()> field;
        std::string expected;
    } cases[] = {
        {"security level above a byte", [](SessionInfo& s) { s.securityLevel = 300; },
         [&] { return UserRecord().substr(107, 1); }, "\xff"},
        {"negative security level", [](SessionInfo& s) { s.securityLevel = -5; },
         [&] { return UserRecord().substr(107, 1); }, std::string(1, '\0')},
        {"page length above a byte", [](SessionInfo& s) { s.screenLines = 1000; },
         [&] { return UserRecord().substr(110, 1); }, "\xff"},
        {"uploads beyond 16 bits", [](SessionInfo& s) { s.uploads = 70000; },
         [&] { return UserRecord().substr(111, 2); }, Int16Bytes(32767)},
        {"downloads below 16 bits", [](SessionInfo& s) { s.downloads = -70000; },
         [&] { return UserRecord().substr(113, 2); }, Int16Bytes(-32768)},
        {"USERS.SYS security level", [](SessionInfo& s) { s.securityLevel = 40000; },
         [&] { return ReadFile(dir_ / "USERS.SYS").substr(145, 2); }, Int16Bytes(32767)},
        {"minutes used today",
         [](SessionInfo& s) {
             // The two are added: 32760 + 100 = 32860. Each fits in 16 bits by itself, so the
             // limit has to be applied to the sum.
             s.usedToday = 32760;
             s.sysopTimeAdjust = 100;
         },
         [&] { return ReadFile(dir_ / "USERS.SYS").substr(220, 2); }, Int16Bytes(32767)},
        {"text cut to its field", [](SessionInfo& s) { s.userCity = std::string(40, 'C'); },
         [&] { return UserRecord().substr(25, 25); },
         std::string(24, 'C') + Fixture("pcboard/USERS")[449]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are put back for each case, or a value from the case before, such as the 255
        // at offset 107, would be read as this one's start.
        for (const char* name : {"USERS", "USERS.SYS"})
            Install(std::string("pcboard/") + name, name);
        SessionInfo session = Read("USERS.SYS");
        c.change(session);
        WriteDropFile(session, Context());
        EXPECT_EQ(c.field(), c.expected);
    }
}

TEST_F(PcboardWriteBackTest, ARecordThatIsNoLongerThereIsAnErrorNotAnAppend) {
    SessionInfo session = Read("PCBOARD.SYS");
    const std::string users = Fixture("pcboard/USERS");
    // 600 bytes are the whole first record and 200 bytes of the second, so the record's start is
    // still there but its end is not.
    WriteFile(dir_ / "USERS", users.substr(0, 600));  // the caller's record cut in half
    EXPECT_THROW(WriteDropFile(session, Context()), DropFileError);
    EXPECT_EQ(ReadFile(dir_ / "USERS"), users.substr(0, 600));
    // The damaged USERS has to stop the write-back before PCBOARD.SYS is changed, so that the two
    // files still agree.
    EXPECT_EQ(ReadFile(dir_ / "PCBOARD.SYS"), Fixture("pcboard/PCBOARD.SYS"));

    fs::remove(dir_ / "PCBOARD.SYS");
    // USERS is whole again, which leaves the missing PCBOARD.SYS as the only cause of the second
    // error. Unlike a text drop file, it is not created anew.
    Install("pcboard/USERS", "USERS");
    EXPECT_THROW(WriteDropFile(session, Context()), DropFileError);
    EXPECT_FALSE(fs::exists(dir_ / "PCBOARD.SYS"));
}

TEST_F(PcboardWriteBackTest, NothingIsWrittenWithoutTheRecordsThatWereRead) {
    SessionInfo session = StartUp("PCBOARD.SYS");
    session.dropFileType = kPcboardSys;
    // Record 2 does exist in USERS, so the refusal cannot come from a number out of range.
    session.userRecordNumber = 2;
    EXPECT_THROW(WriteDropFile(session, Context()), DropFileError);
    EXPECT_EQ(ReadFile(dir_ / "USERS"), Fixture("pcboard/USERS"));
    EXPECT_EQ(ReadFile(dir_ / "PCBOARD.SYS"), Fixture("pcboard/PCBOARD.SYS"));
}

}  // namespace
}  // namespace dropfiles::testing
