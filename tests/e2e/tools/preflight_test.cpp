// salvia-dropfile as the sysop's check of a node before the first caller: the settings in
// force and every warning and error, on every drop-file fixture and on each misconfiguration a
// sysop makes, run as the real binary in a door directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"
#include "platform/posix/run_folder.h"

namespace {
namespace fs = std::filesystem;

// The clock of every run: the fixtures' logon times lie an hour or less before it.
constexpr const char* kNow = "1994-12-21 16:20:00";

// The name carries its subfolder, such as "door_sys/DOOR.SYS". The fixture is read from the source
// tree and the tests write its bytes into their own directory, so a case may store it under
// another name.
std::string Fixture(const std::string& name) {
    return e2e::ReadFile(e2e::SourceDir() / "tests" / "data" / "dropfiles" / name);
}

// "@" stands for the door's directory.
std::string At(std::string text, const fs::path& directory) {
    // The search goes on after the text just put in, not at its start. With the directory
    // "/tmp/a", the "@" at 0 becomes six characters and the next search begins at 6. Without that
    // step, a directory whose own path holds an "@" would be replaced inside itself without end.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, directory.string());
        at += directory.string().size();
    }
    return text;
}

// Keeps the order of the text and the prefix itself. A last line with no line feed still counts,
// while a line feed at the very end adds no empty line.
std::vector<std::string> Lines(const std::string& text, std::string_view prefix) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // On a last line without a line feed, end is npos and the length is huge; substr cuts it
        // to what is left. The break below is then needed, since npos + 1 wraps to 0 and the scan
        // would begin again.
        const std::string line = text.substr(at, end - at);
        if (line.starts_with(prefix)) lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// The warning and error lines of a report.
std::vector<std::string> Findings(const std::string& out) {
    // Warnings come first and errors after them, wherever the report prints them, so a case's
    // expected findings must be in that order too. The case with IDLE_MINUTES=abc before
    // COLOUR=blue still lists the COLOUR warning first.
    std::vector<std::string> findings = Lines(out, "warning: ");
    for (std::string& error : Lines(out, "error: "))
        findings.push_back(std::move(error));
    return findings;
}

// Googletest builds a new object for each TEST_F, so the tests share no directory. The cases
// inside one test do share it, and what one leaves there is still present for the next unless the
// loop removes or rewrites it.
class Preflight : public testing::Test {
  protected:
    Preflight() { e2e::PrepareDoorDirectory(dir.Path()); }

    fs::path Path(const std::string& name) const { return dir.Path() / name; }

    void Config(const std::string& dropFile, const std::string& settings = {},
                const std::string& bbs = "Herbal BBS") {
        e2e::WriteFile(Path("node1.cfg"),
                       dropFile + "\r\n" + bbs + "\r\nSysop\r\nJones\r\n2\r\n3\r\n" + settings);
    }

    // The caller gives only what follows the configuration file on the command line. The program
    // runs inside the door's directory, so the bare "node1.cfg" and relative names in it are
    // looked up there, and the fixed clock keeps the result the same on any day.
    e2e::CommandResult Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {e2e::ProgramPath("salvia-dropfile"), "node1.cfg"});
        return e2e::RunCommand(
            {.argv = arguments, .workingDirectory = dir.Path(), .fakeTime = kNow});
    }

    // Members are built before the constructor's body runs, so the directory exists when
    // PrepareDoorDirectory fills it.
    e2e::TempDir dir;
};

// Every fixture a BBS writes, for a caller handed over on /FD: the settings in force name the
// drop file and its format, and a clean door directory with a clean drop file finds nothing.
TEST_F(Preflight, EveryFixtureIsReadWithTheSettingsInForce) {
    // One row stands for one BBS set-up. By default the last file listed is the one the report
    // must name, so companion files go before it; a row whose drop file is not last names it in
    // found.
    struct Case {
        const char* dropFile;                                    // line 1 of the configuration file
        std::vector<std::pair<const char*, const char*>> files;  // fixture, name in the directory
        const char* format;
        const char* found = "";  // where the drop file is, when not the last file
        std::vector<std::string> findings = {};
    };
    const Case cases[] = {
        {"DOOR.SYS", {{"door_sys/DOOR.SYS", "DOOR.SYS"}}, "DOOR.SYS"},
        {"callinfo.bbs", {{"callinfo/CALLINFO.BBS", "CALLINFO.BBS"}}, "CALLINFO.BBS"},
        {"wc/USERINFO.DAT",
         {{"door_sys/DOOR.SYS", "wc/DOOR.SYS"}, {"userinfo/USERINFO.DAT", "wc/USERINFO.DAT"}},
         "USERINFO.DAT"},
        {"DORINFO1.DEF", {{"dorinfo/DORINFO1.DEF", "DORINFO1.DEF"}}, "DORINFOx.DEF"},
        {"SFDOORS.DAT", {{"sfdoors/SFDOORS.DAT", "SFDOORS.DAT"}}, "SFDOORS.DAT"},
        {"TRIBBS.SYS", {{"tribbs/TRIBBS.SYS", "TRIBBS.SYS"}}, "TRIBBS.SYS"},
        {"GTUSER.BBS", {{"gtuser/GTUSER.BBS", "GTUSER.BBS"}}, "GTUSER.BBS"},
        {"PCBOARD.SYS",
         {{"pcboard/PCBOARD.SYS", "PCBOARD.SYS"},
          {"pcboard/PCBOARD.DAT", "PCBOARD.DAT"},
          {"pcboard/USERS", "USERS"}},
         "PCBOARD.SYS",
         "PCBOARD.SYS"},
        {"USERS.SYS",
         {{"pcboard/PCBOARD.SYS", "PCBOARD.SYS"},
          {"pcboard/PCBOARD.DAT", "PCBOARD.DAT"},
          {"pcboard/USERS", "USERS"},
          {"pcboard/USERS.SYS", "USERS.SYS"}},
         "USERS.SYS"},
        {"node1/DOOR.SYS", {{"enigma/DOOR.SYS", "node1/DOOR.SYS"}}, "DOOR.SYS"},
        // The host writes line 5 as a bare "57600": no speed the door can read.
        {"node1/DORINFO1.DEF",
         {{"enigma/DORINFO1.DEF", "node1/DORINFO1.DEF"}},
         "DORINFOx.DEF",
         "",
         {"warning: the connect speed is empty: the status bar shows ()"}},
    };
    // Three rows keep their drop file in a subfolder; both folders are made once here, ahead of
    // the writes.
    fs::create_directories(Path("wc"));
    fs::create_directories(Path("node1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropFile);
        for (const auto& [fixture, name] : c.files)
            e2e::WriteFile(Path(name), Fixture(fixture));
        Config(c.dropFile);
        const e2e::CommandResult run = Run({"/FD"});
        EXPECT_EQ(run.status, e2e::Exited(0)) << run.err;
        EXPECT_EQ(run.err, "");
        // An empty found falls back to the last file's name. For "wc/USERINFO.DAT" that is the
        // second file, but the PCBOARD.SYS row ends with USERS and so names its drop file. The
        // name is the one on disk: "callinfo.bbs" in the configuration is reported as
        // CALLINFO.BBS.
        const std::string found = *c.found ? c.found : c.files.back().second;
        // Compares every line indented by two spaces, in order. A setting added to the report,
        // dropped from it or moved fails here until this list follows.
        EXPECT_EQ(Lines(run.out, "  "),
                  (std::vector<std::string>{
                      "  configuration file: " + Path("node1.cfg").string(),
                      "  door directory: " + dir.Path().string(),
                      "  drop file: " + Path(found).string() + " (" + c.format + ")",
                      "  caller's line: the descriptor the BBS hands over, FOSSIL_FD=0 "
                      "(standard input and output)",
                      "  DROPFILE: line 1 of the configuration file",
                      "  NODE: none",
                      "  DOOR_DIR: the directory the door is started in",
                      "  CONNECT: none",
                      "  TELNET: auto",
                      "  CHARSET: cp437",
                      "  DEL: backspace",
                      "  IDLE_MINUTES: the door's own limit",
                      "  COMn: /dev/ttyS<n-1>",
                      "  FOSSIL_FD: 0",
                      "  CONSOLE: none (the door's own terminal, when it is not the caller's line)",
                      // The board's own folder in the user's, which is the test's here.
                      "  RUN_DIR: " +
                          (Path("salvia") / platform::posix::BoardFolderName(dir.Path())).string() +
                          " (the default): salvia-console attaches to the node's console there",
                      "  SYSOP_LOGIN: SYSOP",
                      "  LINE_SPEED: a serial port's own speed",
                  }));
        EXPECT_EQ(Findings(run.out), c.findings);
        // The heading and the format are searched for as one string, so the format must be the
        // first thing under the heading and agree with the one in the settings above.
        EXPECT_NE(run.out.find(
                      "what the door understood:\ndropFileFormat: " + std::string(c.format) + "\n"),
                  std::string::npos)
            << run.out;
    }
}

// The caller's line as the door opens it, for each way a host hands a caller over with
// DOOR32.SYS: the README's stdio recipe (type 2, handle -1, no /FD) is standard input and output.
TEST_F(Preflight, TheCallersLineIsTheOneTheDoorOpens) {
    // door32 holds just the first two lines of the drop file, the ones that differ between the
    // rows; the loop appends the rest.
    struct Case {
        const char* door32;
        std::vector<std::string> arguments;
        const char* line;
    };
    // Types 2 and 0 with handle -1 are each tried with and without /FD. For type 2 the answer is
    // the same, while for type 0 the switch turns "at the console" into the handed-over
    // descriptor: /FD outranks the drop file.
    const Case cases[] = {
        {"2\r\n-1\r\n",
         {},
         "the descriptor the BBS hands over, FOSSIL_FD=0 (standard input and output)"},
        {"2\r\n-1\r\n",
         {"/FD"},
         "the descriptor the BBS hands over, FOSSIL_FD=0 (standard input and output)"},
        {"2\r\n7\r\n", {}, "the socket on descriptor 7 (line 2 of DOOR32.SYS)"},
        {"1\r\n5\r\n",
         {},
         "the serial line on descriptor 5 (line 2 of DOOR32.SYS), else /dev/ttyS0"},
        {"0\r\n-1\r\n", {}, "none: the drop file says the caller is at the console"},
        {"0\r\n-1\r\n",
         {"/FD"},
         "the descriptor the BBS hands over, FOSSIL_FD=0 (standard input and output)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.door32) + (c.arguments.empty() ? "" : " /FD"));
        e2e::WriteFile(Path("door32.sys"), std::string(c.door32) +
                                               "38400\r\nLab BBS\r\n2\r\nMary Smith\r\n"
                                               "mary\r\n30\r\n546\r\n1\r\n1\r\n");
        Config("door32.sys");
        const e2e::CommandResult run = Run(c.arguments);
        // The list of one also demands that the caller's line is reported exactly once. The exit
        // status is not compared here, so the output is printed to help when this fails.
        EXPECT_EQ(Lines(run.out, "  caller's line: "),
                  std::vector<std::string>{"  caller's line: " + std::string(c.line)})
            << run.out << run.err;
    }
}

// Each mistake a sysop makes setting a node up, and what the check says of it.
TEST_F(Preflight, EachMisconfigurationIsFound) {
    // Opened before the table and kept until the test ends, because the rows refer to it and its
    // device must still exist when the program opens it. A pty counts as a terminal, so it can
    // stand in for a serial device.
    e2e::CallerLine serialLine(e2e::LineKind::Pty);
    // In findings and failure, "@" stands for the door's directory, which is not known until the
    // test runs. A status of -1 marks a row whose exit status depends on the machine's own
    // /dev/ttyS0.
    struct Case {
        const char* name;
        // Runs after the loop has put a sound door directory, drop file and configuration in
        // place, so it makes just the one change the row is about. A row that calls Config writes
        // the whole file again.
        std::function<void()> arrange;
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> findings;
        std::string failure;  // the start of what goes to standard error
    };
    // The report lists each malformed setting, while standard error shows where the door itself
    // stops: with FOSSIL_FD=stdin and NODE=x there are two errors in findings but only the first
    // in failure. Rows that pass no /FD are those that need the COM device to be looked at.
    const Case cases[] = {
        {"an unknown setting",
         [&] { Config("DOOR.SYS", "SPEED=38400\r\n"); },
         {"/FD"},
         0,
         {"warning: unknown setting SPEED: the door shows it on its console at start-up and "
          "ignores it"},
         ""},
        {"a malformed setting",
         [&] { Config("DOOR.SYS", "FOSSIL_FD=stdin\r\nNODE=x\r\n"); },
         {"/FD"},
         1,
         {"error: FOSSIL_FD=stdin in @/node1.cfg: not a descriptor number; the door stops on it",
          "error: NODE=x in @/node1.cfg: not a node number from 1 to 9999; the door stops on it"},
         "FOSSIL_FD=stdin in @/node1.cfg: not a descriptor number\n"
         "ERROR! Illegal Function Call  Aborting....... (error 5 in line 0)\n"},
        {"a malformed setting in a LOCAL session: it stops as a remote one does",
         [&] { Config("DOOR.SYS", "IDLE_MINUTES=abc\r\nCOLOUR=blue\r\n"); },
         {"LOCAL"},
         1,
         {"warning: unknown setting COLOUR: the door shows it on its console at start-up and "
          "ignores it",
          "error: IDLE_MINUTES=abc in @/node1.cfg: not a number of minutes from 1 to 1440; the "
          "door stops on it"},
         "IDLE_MINUTES=abc in @/node1.cfg: not a number of minutes from 1 to 1440\n"
         "ERROR! Illegal Function Call  Aborting....... (error 5 in line 0)\n"},
        {"a drop file's COM port with a device set, on a terminal",
         [&] { Config("DOOR.SYS", "COM1=" + serialLine.DevicePath() + "\r\n"); },
         {},
         0,
         {},
         ""},
        {"a drop file's COM port with no device set: the caller is surely handed over",
         [&] { Config("DOOR.SYS", "COM2=" + serialLine.DevicePath() + "\r\n"); },
         {},
         -1,
         {"warning: the drop file puts the caller on COM1, but no COM1 setting names a serial "
          "device (the door would open /dev/ttyS0); a caller the BBS hands over on a socket or "
          "a pty, as Linux BBS hosts do, needs /FD on the door's command line, and without it "
          "the door stops when its standard input is one"},
         ""},
        {"a COM device that is no terminal",
         [&] { Config("DOOR.SYS", "COM1=/dev/zero\r\n"); },
         {},
         1,
         {"error: COM1 device /dev/zero is not a terminal: the door stops on it"},
         ""},
        {"a COM device that is not there",
         [&] { Config("DOOR.SYS", "COM1=" + Path("ttyUSB7").string() + "\r\n"); },
         {},
         1,
         {"error: COM1 device @/ttyUSB7 cannot be opened: No such file or directory: the door "
          "stops on it"},
         ""},
        {"a CONSOLE that is no terminal: the visit runs without it",
         [&] { Config("DOOR.SYS", "CONSOLE=/dev/null\r\n"); },
         {"/FD"},
         0,
         {"warning: CONSOLE=/dev/null is not a terminal: the door runs without it "
          "(salvia-console still attaches)"},
         ""},
        {"a run folder others can write to",
         [&] {
             // The mode is set in a second step because a new directory's mode is cut down by the
             // umask, and the warning expects 0777. RUN_DIR=run is relative and is reported as
             // @/run, under the door's directory.
             std::filesystem::create_directory(Path("run"));
             std::filesystem::permissions(Path("run"), std::filesystem::perms::all);
             Config("DOOR.SYS", "RUN_DIR=run\r\n");
         },
         {"/FD"},
         0,
         {"warning: run folder @/run can be written by others (mode 0777); chmod 700 @/run: "
          "Operation not permitted: salvia-console cannot attach to the node"},
         ""},
        {"empty fields the door shows",
         [&] {
             // Starts from a good drop file and empties one field at a time. The line ends around
             // 38400 and 60 are part of the match, so digits inside another field are not hit, and
             // they are put back, so later fields stay on their lines. If a text were not found,
             // replace would throw and end the test.
             std::string door = e2e::DoorSys("COM1:");
             door.replace(door.find("MARY ANN SMITH"), 14, "");
             door.replace(door.find("\r\n38400\r\n"), 9, "\r\n\r\n");
             door.replace(door.find("\r\n60\r\n"), 6, "\r\n0\r\n");
             e2e::WriteFile(Path("DOOR.SYS"), door);
             Config("DOOR.SYS", "", "");
         },
         {"/FD"},
         0,
         {"warning: the caller's name is empty: the status bar shows none, and no reply from "
          "the network can find its way to this caller",
          "warning: the connect speed is empty: the status bar shows ()",
          "warning: the BBS's name (line 2 of the configuration file) is empty: the farewell "
          "reads \"Please wait while  reloads.\"",
          "warning: the caller has 0 minutes left: the door ends the visit at the first prompt "
          "(\"Sorry, but your time has expired!\")"},
         ""},
        {"a door directory without its screens and database",
         [&] {
             // Losing a screen is a warning, but losing salvia.dat is an error and makes the exit
             // status 1. The next row expects no finding about these files, so it relies on
             // PrepareDoorDirectory to bring them back.
             for (const char* name : {"main.ans", "slvpharm.dat", "salvia.dat"})
                 fs::remove(Path(name));
         },
         {"/FD"},
         1,
         {"warning: the door's directory @ has no main.ans (the main menu for ANSI callers): the "
          "caller sees \"File not found!\"",
          "warning: the door's directory @ has no slvpharm.dat (the pharmacy (G)): the caller "
          "sees \"File not found!\"",
          "error: the door's directory @ has no salvia.dat, the illness database: the door stops "
          "when a caller diagnoses, reads or searches"},
         ""},
        {"a database that is no whole number of records",
         [&] { e2e::WriteFile(Path("salvia.dat"), std::string(2771, ' ')); },
         {"/FD"},
         0,
         {"warning: @/salvia.dat is 2771 bytes, not a whole number of 2770-byte records"},
         ""},
        {"a drop file of no known kind",
         [&] { Config("DOOR32.TXT"); },
         {"/FD"},
         1,
         {},
         "cannot use @/DOOR32.TXT: not the name of a drop file the door reads (DOOR.SYS, "
         "DORINFOx.DEF, ...)\nERROR! Bad file name  Aborting....... (error 64 in line 0)\n"},
        {"an empty drop file",
         [&] { e2e::WriteFile(Path("DOOR.SYS"), "\r\n\r\n"); },
         {"/FD"},
         1,
         {},
         "cannot read @/DOOR.SYS: the file is empty\n"
         "ERROR! Input Past End  Aborting....... (error 62 in line 30)\n"},
        {"a binary drop file",
         [&] { e2e::WriteFile(Path("DOOR.SYS"), std::string("\0\1\2", 3)); },
         {"/FD"},
         1,
         {},
         "cannot read @/DOOR.SYS: not a text file (byte 0 at offset 0)\n"
         "ERROR! Bad File Mode  Aborting....... (error 54 in line 30)\n"},
        {"a drop file too large to be one",
         [&] {
             // The two million letters go in front of the caller's name and the rest stays a good
             // drop file, so size alone is the cause: the limit in the message is 1048576 bytes.
             std::string door = e2e::DoorSys("COM1:");
             door.insert(door.find("MARY ANN SMITH"), std::string(2'000'000, 'N'));
             e2e::WriteFile(Path("DOOR.SYS"), door);
         },
         {"/FD"},
         1,
         {},
         "cannot read @/DOOR.SYS (more than 1048576 bytes): File too large\n"
         "ERROR! Out of String Space  Aborting....... (error 14 in line 30)\n"},
        {"a regular file as the COM device",
         [&] { Config("DOOR.SYS", "COM1=" + Path("DOOR.SYS").string() + "\r\n"); },
         {},
         1,
         {"error: COM1 device @/DOOR.SYS is not a terminal: the door stops on it"},
         ""},
        {"a directory as the COM device",
         [&] { Config("DOOR.SYS", "COM1=" + dir.Path().string() + "\r\n"); },
         {},
         1,
         {"error: COM1 device @ cannot be opened: Is a directory: the door stops on it"},
         ""},
        {"a configuration file linked to /dev/zero",
         [&] {
             // The file written by the loop has to go first, as a link cannot be made over an
             // existing name. /dev/zero never ends, so a program that read it to the end would not
             // finish.
             fs::remove(Path("node1.cfg"));
             fs::create_symlink("/dev/zero", Path("node1.cfg"));
         },
         {"/FD"},
         1,
         {},
         "cannot read @/node1.cfg (a character device): not a regular file\n"
         "ERROR! Path/File access error  Aborting....... (error 75 in line 0)\n"},
        {"a FIFO for a drop file",
         [&] {
             // mkfifo also refuses a name that exists. No one writes to this FIFO, so a plain
             // blocking open for reading would hang the run instead of giving the error expected
             // below.
             fs::remove(Path("DOOR.SYS"));
             ::mkfifo(Path("DOOR.SYS").c_str(), 0600);
         },
         {"/FD"},
         1,
         {},
         "cannot read @/DOOR.SYS (a FIFO): not a regular file\n"
         "ERROR! Path/File access error  Aborting....... (error 75 in line 30)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Done again for each row, since earlier ones delete screens and overwrite the database.
        e2e::PrepareDoorDirectory(dir.Path());
        // Both names are removed before they are written. A row may have left a link to /dev/zero
        // or a FIFO there, and writing would follow the link or wait on the FIFO. Removing a link
        // leaves its target alone, and a missing file is no error.
        fs::remove(Path("DOOR.SYS"));
        fs::remove(Path("node1.cfg"));
        e2e::WriteFile(Path("DOOR.SYS"), e2e::DoorSys("COM1:"));
        Config("DOOR.SYS");
        c.arrange();
        // The default device is the machine's: only what the case says of it is checked.
        const e2e::CommandResult run = Run(c.arguments);
        // Without a COM1 setting the door would open /dev/ttyS0, and whether that works differs
        // from machine to machine, so the row with -1 leaves the status out.
        if (c.status >= 0) {
            EXPECT_EQ(run.status, e2e::Exited(c.status)) << run.out << run.err;
        }
        std::vector<std::string> expected;
        for (const std::string& finding : c.findings)
            expected.push_back(At(finding, dir.Path()));
        std::vector<std::string> found = Findings(run.out);
        // Only the finding about the default device is dropped, and only for that row. The warning
        // that no COM1 setting names a device stays and must match.
        if (c.status < 0)
            std::erase_if(found, [](const std::string& f) {
                return f.starts_with("error: COM1 device /dev/ttyS0");
            });
        // Finding too much fails as well as finding too little, so a row with an empty list also
        // proves that the check raises no false alarm.
        EXPECT_EQ(found, expected) << run.out;
        // The whole of standard error is compared, so an empty failure means that nothing may be
        // written there, even when the exit status is 1 because of an error in the report.
        EXPECT_EQ(run.err, At(c.failure, dir.Path()));
    }
}

}  // namespace
