/*
 * Checks how a file that arrives a second time is recognised. ReceivedNames loads its list from a
 * folder, learns of files through Arrived and Taken, and writes the list back with Save. The tests
 * build one object after another on the same folder, each standing for a run, with the time passed
 * in.
 */
#include "netproc/received_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_directory.h"

namespace {
namespace fs = std::filesystem;
using tansy::BytesOf;
using tansy::ReceivedNames;

constexpr text::CivilTime kNow{2027, 1, 1, 12, 0, 0, 0};

TEST(ReceivedNamesTest, TheNameAFileWasSentUnder) {
    // SentName gives capitals and drops a last part made of digits, so 2ND35003.REP.12 becomes
    // 2ND35003.REP. A bare dot or X1 at the end is no such number and stays.
    const struct {
        const char* arrived;
        const char* sent;
    } cases[] = {
        {"2ND35003.SLV", "2ND35003.SLV"},   {"2nd35003.slv", "2ND35003.SLV"},
        {"2ND35003.SLV.1", "2ND35003.SLV"}, {"2ND35003.REP.12", "2ND35003.REP"},
        {"2ND35003.REP.", "2ND35003.REP."}, {"2ND35003.REP.X1", "2ND35003.REP.X1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrived);
        EXPECT_EQ(tansy::SentName(c.arrived), c.sent);
    }
}

TEST(ReceivedNamesTest, AFileIsKnownByNameAndBytesForTwoDaysAcrossRuns) {
    testing_support::TempDirectory temp{"received"};
    {
        ReceivedNames received(temp.Path(), kNow);
        EXPECT_FALSE(received.Seen("2ND35003.SLV", BytesOf("query")));
        received.Arrived("2nd35003.slv.1", BytesOf("query"));
        received.Arrived("2ND35009.SLV", BytesOf("waits"));
        EXPECT_TRUE(received.Seen("2ND35003.SLV", BytesOf("query")));
        // Seen knows an arrival within the run at once; Taken decides whether Save lists it for
        // later runs.
        received.Taken("2nd35003.slv.1");
        received.Save();
    }
    const text::CivilTime nextDay{2027, 1, 2, 12, 0, 0, 0};
    const ReceivedNames later(temp.Path(), nextDay);
    EXPECT_TRUE(later.Seen("2ND35003.SLV", BytesOf("query")));
    EXPECT_FALSE(later.Seen("2ND35003.SLV", BytesOf("querx")));  // same size, other bytes
    EXPECT_FALSE(later.Seen("2ND35003.SLV", BytesOf("query!")));
    EXPECT_FALSE(later.Seen("2ND35004.SLV", BytesOf("query")));
    // One that arrived and was not taken in (it waits for a later run) is not listed.
    EXPECT_FALSE(later.Seen("2ND35009.SLV", BytesOf("waits")));
    // Two days and one minute after kNow, just past the time a file is remembered.
    const text::CivilTime twoDaysOn{2027, 1, 3, 12, 1, 0, 0};
    EXPECT_FALSE(ReceivedNames(temp.Path(), twoDaysOn).Seen("2ND35003.SLV", BytesOf("query")));
}

TEST(ReceivedNamesTest, LinesNoRunWroteAreSkipped) {
    testing_support::TempDirectory temp{"received"};
    {
        ReceivedNames received(temp.Path(), kNow);
        received.Arrived("A.SLV", BytesOf("a"));
        received.Taken("A.SLV");
        received.Save();
    }
    // Each line breaks the form in its own way: too few fields, a second field that is no number,
    // a third of four digits where sixteen are expected, or nothing at all.
    std::ofstream(temp.Path() / tansy::kReceivedName, std::ios::app)
        << "B.SLV 1\n"
        << "C.SLV x 0123456789abcdef 100\n"
        << "D.SLV 1 0123 100\n"
        << "\n";
    const ReceivedNames received(temp.Path(), kNow);
    EXPECT_TRUE(received.Seen("A.SLV", BytesOf("a")));
    // Nothing to save: a run that takes nothing in leaves the file as it is.
    ReceivedNames unchanged(temp.Path(), kNow);
    unchanged.Save();
    EXPECT_TRUE(fs::exists(temp.Path() / tansy::kReceivedName));
}

}  // namespace
