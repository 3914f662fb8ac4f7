/*
 * Moves real files between temporary folders to check that a move never replaces a file, follows
 * no link and also works between file systems. The name tests then check which reply names are
 * accepted on arrival and which are plain enough to keep.
 */
#include "netproc/file_moves.h"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

#include "board.h"
#include "netproc/names.h"

namespace {
namespace fs = std::filesystem;
using tansy_testing::Board;

TEST(FileMovesTest, MovesNeverReplaceAndNeverTakeALink) {
    Board board;
    Board::Write(board.inbound / "A.REP", "new");
    Board::Write(board.door / "A.REP", "waiting");
    // A taken name gives false and leaves both files alone, so the caller can try again with
    // another name, as the next move does.
    EXPECT_FALSE(tansy::MoveFileNoReplace(board.inbound / "A.REP", board.door / "A.REP"));
    EXPECT_EQ(Board::Read(board.door / "A.REP"), "waiting");
    EXPECT_TRUE(tansy::MoveFileNoReplace(board.inbound / "A.REP", board.door / "B.REP"));
    EXPECT_EQ(Board::Read(board.door / "B.REP"), "new");
    EXPECT_FALSE(fs::exists(board.inbound / "A.REP"));

    fs::create_symlink(board.door / "B.REP", board.inbound / "L.REP");
    // A link is an error, not a taken name: returning false would make a caller try name after
    // name. The other helpers simply report no content and no regular file.
    EXPECT_THROW(tansy::MoveFileNoReplace(board.inbound / "L.REP", board.door / "L.REP"),
                 std::system_error);
    EXPECT_FALSE(tansy::ReadFilePrefix(board.inbound / "L.REP", 100));
    EXPECT_FALSE(tansy::IsRegularFile(board.inbound / "L.REP"));
    EXPECT_EQ(tansy::ReadFilePrefix(board.door / "B.REP", 2), "ne");
}

TEST(FileMovesTest, AMoveAcrossFileSystemsCopiesThenRemoves) {
    // /dev/shm is a tmpfs, /tmp usually is not: then rename() fails with EXDEV.
    std::optional<testing_support::TempDirectory> shm;
    // The folder is made inside the try so that a system without /dev/shm skips the test; the
    // optional keeps it alive until the test ends.
    try {
        shm.emplace("tansy", "/dev/shm");
    } catch (const std::system_error&) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const fs::path other = shm->Path();
    Board board;
    Board::Write(board.inbound / "A.SLV", "query");
    EXPECT_TRUE(tansy::MoveFileNoReplace(board.inbound / "A.SLV", other / "A.SLV"));
    EXPECT_EQ(Board::Read(other / "A.SLV"), "query");
    EXPECT_FALSE(fs::exists(board.inbound / "A.SLV"));
    // The copying path must also refuse a taken name, so the first content has to survive.
    Board::Write(board.inbound / "A.SLV", "second");
    EXPECT_FALSE(tansy::MoveFileNoReplace(board.inbound / "A.SLV", other / "A.SLV"));
    EXPECT_EQ(Board::Read(other / "A.SLV"), "query");
}

// Plain means one to eight characters without blanks or commas before the extension, in either
// case. Arrived also allows longer names and a numeric suffix such as .12.
TEST(NamesTest, PlainAndArrivedNames) {
    struct Case {
        const char* name;
        bool plain;
        bool arrived;
    };
    const Case cases[] = {
        {"03210905.REP", true, true},
        {"0321a001.rep", true, true},
        {"x.REP", true, true},
        {"03210905.REP.1", false, true},
        {"03210905.REP.12", false, true},
        {"a b.REP", false, true},  // arrives, but gets a name of its own
        {"a,b.REP", false, true},
        {"123456789.REP", false, true},
        {".REP", false, false},
        {"x.REPX", false, false},
        {"x.REP.", false, false},
        {"x.REP.a", false, false},
        {"x.SLV", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tansy::IsPlainDosName(c.name, ".REP"), c.plain);
        EXPECT_EQ(tansy::IsArrivedName(c.name, ".REP"), c.arrived);
    }
}

}  // namespace
