// tansy's command line and its start: --help and --version touch nothing, an argument it
// does not know is refused before any file is touched, and a settings file that is no file
// is refused at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "e2e/support/e2e.h"
#include "salvia_version.h"

namespace {
namespace fs = std::filesystem;

// Runs tansy in a throwaway board directory and judges it by exit status, output and what happened
// to the files. Board lays out the folders, settings and waiting mail, and its Tansy method runs
// the program there. Where nothing may change, a Snapshot taken before the run is compared with
// one taken after it. Each case builds its own Board, so one run's changes cannot reach the next.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file below root and its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string bytes;
        // Directories and other special entries keep an empty string, so their appearing or
        // vanishing still shows in a comparison.
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Paths relative to root serve as keys, and the map keeps them sorted, so the order in
        // which the directory is walked does not matter.
        files[fs::relative(entry.path(), root).string()] = bytes;
    }
    return files;
}

// A door's directory with work waiting: a query to send, one to answer, a reply to move in.
struct Board {
    Board() {
        door = root.Path() / "door";
        // The folders must exist before the writes below: an ofstream creates no directories, and
        // Write does not report a failed open.
        for (const char* folder : {"door", "netmail", "inbound"})
            fs::create_directory(root.Path() / folder);
        Write(door / "MAIL.CFG", "Board\r\n2\r\n250\r\n1\r\n0\r\n" + door.string() + "\r\n" +
                                     (root.Path() / "netmail").string() + "\r\n" +
                                     (root.Path() / "inbound").string() + "\r\n");
        Write(door / "node.dat", "2\r\n250\r\n2\r\n0\r\n");
        const std::string query =
            "2\r\n250\r\n2\r\n0\r\nJANE ROE\r\nSalvia Network\r\n03-05-1995 at 14:05:09\r\nFLU\r\n";
        Write(door / "03050905.SLV", query);
        Write(root.Path() / "inbound" / "03050906.SLV", query);
        Write(root.Path() / "inbound" / "03050907.REP", "From\r\nDate\r\nJANE ROE\r\n");
        Write(door / "salvia.dat", std::string(2770, ' '));
    }
    // The list is taken by value, so the program's path can be put in front as argv[0]. No file is
    // named to tansy; it starts in the door's directory and finds its settings from there.
    e2e::CommandResult Tansy(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), e2e::ProgramPath("tansy"));
        return e2e::RunCommand({.argv = arguments, .workingDirectory = door});
    }
    e2e::TempDir root;
    fs::path door;
};

TEST(TansyCommandLine, HelpAndVersionTouchNothing) {
    for (const char* argument : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(argument);
        Board board;
        const auto before = Snapshot(board.root.Path());
        const e2e::CommandResult run = board.Tansy({argument});
        EXPECT_EQ(run.status, e2e::Exited(0));
        EXPECT_EQ(run.err, "");
        // Making one side a std::string compares the text; two plain char pointers would be
        // compared by address.
        if (argument == std::string("--version")) {
            EXPECT_EQ(run.out, "tansy " + std::string(kSalviaVersion) + "\n");
        } else {
            // The prefix "Usage: tansy " is 13 characters long, so this checks how the help begins
            // and leaves its wording open.
            EXPECT_EQ(run.out.substr(0, 13), "Usage: tansy ") << run.out;
        }
        EXPECT_EQ(Snapshot(board.root.Path()), before);
    }
}

TEST(TansyCommandLine, AnArgumentItDoesNotKnowIsRefusedBeforeAnyFileIsTouched) {
    // The cases are an unknown option, the name of a file that does exist, and a known option with
    // something after it. In the last, the message must name --help, the first argument, and not
    // "extra".
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--bogus"}, {"MAIL.CFG"}, {"--help", "extra"}}) {
        SCOPED_TRACE(arguments.front());
        Board board;
        const auto before = Snapshot(board.root.Path());
        const e2e::CommandResult run = board.Tansy(arguments);
        // A wrong command line gives status 2, whereas a refused settings file gives 1 in the next
        // test.
        EXPECT_EQ(run.status, e2e::Exited(2));
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("tansy: unknown argument " + arguments.front()), std::string::npos);
        EXPECT_NE(run.err.find("Usage: tansy "), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(board.root.Path()), before);
    }
    // Without arguments the same board does its work.
    Board board;
    // This run shows that the board really had work waiting, so the unchanged snapshots above mean
    // that tansy held back: here the outgoing query leaves the door's directory and the reply
    // arrives in it.
    const e2e::CommandResult run = board.Tansy({});
    EXPECT_EQ(run.status, e2e::Exited(0)) << run.err;
    EXPECT_FALSE(fs::exists(board.door / "03050905.SLV"));
    EXPECT_TRUE(fs::exists(board.door / "03050907.REP"));
}

TEST(TansyCommandLine, ASettingsFileThatIsNoFileIsRefusedAtOnce) {
    for (const char* file : {"node.dat", "MAIL.CFG"}) {
        SCOPED_TRACE(file);
        Board board;
        fs::remove(board.door / file);
        // The original has to be removed first, since a link cannot be created over an existing
        // name. /dev/zero never reaches an end, so reading it whole would not finish.
        fs::create_symlink("/dev/zero", board.door / file);
        const e2e::CommandResult run = board.Tansy({});
        EXPECT_EQ(run.status, e2e::Exited(1));
        EXPECT_NE(run.err.find(std::string(file) + " (a character device): not a regular file"),
                  std::string::npos)
            << run.err;
        // Refused before it is read: well within a second of CPU, and in little memory.
        EXPECT_LT(run.cpuTime, std::chrono::milliseconds(500));
        EXPECT_LT(run.maxResidentKilobytes, e2e::MemoryLimitKilobytes(16 * 1024));
        // The query is still waiting, so the refusal came before any mail was sent.
        EXPECT_TRUE(fs::exists(board.door / "03050905.SLV"));
    }
}

}  // namespace
