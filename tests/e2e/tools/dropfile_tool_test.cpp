// salvia-dropfile on real files: what it prints for a drop file the door accepts, and the
// door's own message and a failing exit status for one it refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/door/door_directory.h"
#include "e2e/support/files.h"
#include "e2e/support/programs.h"

namespace {
namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs the tool in directory with its output and errors caught in files there.
Result RunTool(const fs::path& directory, std::vector<std::string> arguments) {
    const std::string tool = e2e::ProgramPath("salvia-dropfile").string();
    arguments.insert(arguments.begin(), tool);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, e2e::ReadFile(directory / "out.txt"),
            e2e::ReadFile(directory / "err.txt")};
}

std::string Fixture(const std::string& name) {
    return e2e::ReadFile(e2e::SourceDir() / "tests" / "data" / "dropfiles" / name);
}

class DropfileToolTest : public testing::Test {
  protected:
    DropfileToolTest() { e2e::PrepareDoorDirectory(dir_.Path()); }

    // The door's configuration file naming dropFile, and the tool run in the door's directory
    // for a caller handed over on /FD, as Linux hosts start the door.
    Result Run(const std::string& dropFile, std::vector<std::string> options = {}) {
        e2e::WriteFile(dir_ / "salvia.cfg", dropFile + "\r\nHerbal BBS\r\nSysop\r\nJones\r\n");
        options.insert(options.begin(), {"salvia.cfg", "/FD"});
        return RunTool(dir_.Path(), options);
    }

    e2e::TempDir dir_;
};

TEST_F(DropfileToolTest, PrintsWhatTheDoorUnderstood) {
    e2e::WriteFile(dir_ / "dorinfo1.def", Fixture("enigma/DORINFO1.DEF"));
    const Result r = Run("dorinfo1.def");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* line :
         {"dropFileFormat: DORINFOx.DEF\n", "userName: caller caller\n", "comPort: 1\n",
          "minutesLeft: 546\n", "bbsName: Herbal BBS\n", "sysopName: Sysop Jones\n",
          "dropBbsName: Lab BBS\n", "connectSpeed: \n", "password: \n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    EXPECT_NE(r.out.find("resolvedPath: " + (dir_ / "dorinfo1.def").string() + "\n"),
              std::string::npos);
}

// The door32.sys a real Linux host wrote, named on the command line as a host's door line
// names it, with an empty line 1 in the shared configuration file.
TEST_F(DropfileToolTest, ShowsTheHostsDoor32SysNamedOnTheCommandLine) {
    fs::create_directories(dir_ / "node1");
    e2e::WriteFile(dir_ / "node1" / "door32.sys", Fixture("enigma/door32.sys"));
    const Result r =
        Run("", {"DROPFILE=" + (dir_ / "node%NODE%" / "door32.sys").string(), "NODE=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line :
         {"dropFileFormat: DOOR32.SYS\n", "userName: Carl Caller\n", "userAlias: caller\n",
          "userRecordNumber: 2\n", "securityLevel: 30\n", "minutesLeft: 546\n",
          "connectSpeed: 115200\n", "nodeNumber: 1\n", "commType: 2\n", "commHandle: -1\n",
          "ansiOn: -1\n", "dropBbsName: Lab BBS\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
    EXPECT_NE(r.out.find("resolvedPath: " + (dir_ / "node1" / "door32.sys").string() + "\n"),
              std::string::npos);
}

TEST_F(DropfileToolTest, JsonIsEscapedAndThePasswordNeverShows) {
    std::string door = Fixture("door_sys/DOOR.SYS");
    door.replace(door.find("JOHN Q PUBLIC"), 13, "JO\"HN \x82\\");
    e2e::WriteFile(dir_ / "DOOR.SYS", door);
    const Result r = Run("door.sys", {"--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 17), "{\n  \"settings\": {") << r.out;
    EXPECT_NE(r.out.find("\n    \"LINE_SPEED\": \"a serial port's own speed\"\n  },\n"
                         "  \"findings\": [],\n  "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "\n}\n");
    EXPECT_NE(r.out.find("\"userName\": \"JO\\\"HN \\u0082\\\\\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"securityLevel\": 110,"), std::string::npos);
    EXPECT_NE(r.out.find("\"password\": \"********\""), std::string::npos);
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos);
    EXPECT_EQ(Run("door.sys").out.find("SECRET"), std::string::npos);
}

// The door finds its configuration file ignoring case; so does the tool, through the same
// loader. The drop files a real host wrote are read as the door reads them.
TEST_F(DropfileToolTest, FindsTheConfigurationFileIgnoringCaseAsTheDoorDoes) {
    const fs::path node = dir_ / "node1";
    fs::create_directories(node);
    for (const char* name : {"DOOR.SYS", "DORINFO1.DEF"}) {
        SCOPED_TRACE(name);
        e2e::WriteFile(node / name, Fixture(std::string("enigma/") + name));
        e2e::WriteFile(dir_ / "DOOR.CFG",
                       std::string("node1/") + name + "\r\nHerbal BBS\r\nSysop\r\nJones\r\n");
        const Result r = RunTool(dir_.Path(), {"door.cfg", "/FD"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("resolvedPath: " + (node / name).string() + "\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("bbsName: Herbal BBS\n"), std::string::npos);
    }
}

TEST_F(DropfileToolTest, RefusesWithTheDoorsMessage) {
    const Result missing = Run("/NO/SUCH/DIRECTORY/DOOR.SYS");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(
        missing.err.find("cannot open /NO/SUCH/DIRECTORY/DOOR.SYS: No such file or directory"),
        std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("File not found"), std::string::npos);
    EXPECT_EQ(missing.out.find("what the door understood"), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("  drop file: /NO/SUCH/DIRECTORY/DOOR.SYS (DOOR.SYS)\n"),
              std::string::npos)
        << missing.out;

    const Result unknown = Run("exitinfo.bbs");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("not the name of a drop file the door reads"), std::string::npos)
        << unknown.err;
    EXPECT_NE(unknown.err.find("(error 64 in line 0)"), std::string::npos) << unknown.err;

    EXPECT_EQ(RunTool(dir_.Path(), {}).status, 2);  // no configuration file named
}

}  // namespace
