// salvia-dropfile on real files: what it prints for a drop file the door accepts, and the
// door's own message and a failing exit status for one it refuses.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Result {
    int status = -1;
    std::string out, err;
};

class DropfileToolTest : public testing::Test {
  protected:
    DropfileToolTest() {
        char pattern[] = "/tmp/salvia-dropfile-tool-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    ~DropfileToolTest() override { fs::remove_all(dir_); }

    // The door's configuration file naming dropFile; the tool run in the door's directory.
    Result Run(const std::string& dropFile, const std::string& options = "") {
        WriteFile(dir_ / "salvia.cfg", dropFile + "\r\nHerbal BBS\r\nSysop\r\nJones\r\n");
        const std::string command = "cd '" + dir_.string() +
                                    "' && '" SALVIA_DROPFILE_TOOL "' salvia.cfg " + options +
                                    " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        Result result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = ReadFile(dir_ / "out.txt");
        result.err = ReadFile(dir_ / "err.txt");
        return result;
    }

    fs::path dir_;
};

TEST_F(DropfileToolTest, PrintsWhatTheDoorUnderstood) {
    fs::copy_file(SALVIA_FIXTURES "/enigma/DORINFO1.DEF", dir_ / "dorinfo1.def");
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

TEST_F(DropfileToolTest, JsonIsEscapedAndThePasswordNeverShows) {
    std::string door = ReadFile(SALVIA_FIXTURES "/door_sys/DOOR.SYS");
    door.replace(door.find("JOHN Q PUBLIC"), 13, "JO\"HN \x82\\");
    WriteFile(dir_ / "DOOR.SYS", door);
    const Result r = Run("door.sys", "--json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_NE(r.out.find("\"userName\": \"JO\\\"HN \\u0082\\\\\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"securityLevel\": 110,"), std::string::npos);
    EXPECT_NE(r.out.find("\"password\": \"********\""), std::string::npos);
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos);
    EXPECT_EQ(Run("door.sys").out.find("SECRET"), std::string::npos);
}

TEST_F(DropfileToolTest, RefusesWithTheDoorsMessage) {
    const Result missing = Run("/NO/SUCH/DIRECTORY/DOOR.SYS");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Error reading System File!!"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("File not found"), std::string::npos);
    EXPECT_EQ(missing.out, "");

    const Result unknown = Run("door32.sys");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("Configuration error!"), std::string::npos) << unknown.err;

    const std::string command = "'" SALVIA_DROPFILE_TOOL "' >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
}

}  // namespace
