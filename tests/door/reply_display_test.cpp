// The reply display at start-up: which replies the caller is shown, the pause after each,
// the deletion of what was shown, and the files that are no reply for this caller.

#include <filesystem>
#include <string>
#include <vector>

#include "door/salvia_fixture.h"
#include "text/lines.h"

namespace {

using fakes::Caller;
using namespace std::string_literals;
namespace fs = std::filesystem;

// A reply as the network processor writes it: two header lines, the asker's name, then the
// illness; body lines follow the illness line.
std::string ReplyText(const std::string& addressee, const std::string& illness,
                      const std::vector<std::string>& body = {}) {
    std::string text = "From : Tansy @ 2:250/2.0\r\nDate : 12-21-1994 at 16:19:09\r\n" + addressee +
                       "\r\nILLNESS: " + illness + "\r\n";
    for (const std::string& line : body)
        text += line + "\r\n";
    return text;
}

class ReplyDisplayTest : public fakes::SalviaTest {
  protected:
    // A caller without ANSI, so that what was shown reads back as plain text.
    ReplyDisplayTest() : SalviaTest(Caller::kPlain) {}

    fs::path Path(const std::string& name) const { return machine.directory.Path() / name; }
    void Write(const std::string& name, const std::string& bytes) {
        machine.directory.Write(name, bytes);
    }
    // The caller answers each pause with Enter.
    void ShowReplies(int pauses) {
        Type(std::string(static_cast<std::size_t>(pauses), '\r'));
        ASSERT_FALSE(Ends([&] { salvia.ShowReplies(); }));
    }
    int TimesSent(std::string_view text) const {
        int times = 0;
        for (auto at = Sent().find(text); at != std::string::npos; at = Sent().find(text, at + 1))
            ++times;
        return times;
    }
};

TEST_F(ReplyDisplayTest, RepliesForTheCallerAreShownAndDeletedOthersStay) {
    struct Reply {
        const char* name;
        std::string addressee;
        bool shown;
    };
    const Reply replies[] = {
        {"12210919.REP", "MARY ANN SMITH", true},
        {"12211019.REP", "JOHN DOE", false},
        {"1221A0B3.REP", "mary ann smith   ", true},  // a free name; any case, trailing blanks
        {"ELSEWHR.rep", "Mary Ann Smith", true},      // another board's name, lower-case ending
        {"ZZ.REP", "MARY ANN SMITHSON", false},
        {"ZZZ.REP", " MARY ANN SMITH", false},  // only trailing blanks are taken off
    };
    for (const Reply& r : replies)
        Write(r.name, ReplyText(r.addressee, r.name));

    ShowReplies(3);

    std::size_t last = 0;
    for (const Reply& r : replies) {
        SCOPED_TRACE(r.name);
        const std::size_t at = Sent().find("ILLNESS: " + std::string(r.name) + "\0\r\n"s);
        EXPECT_EQ(at != std::string::npos, r.shown);
        EXPECT_EQ(fs::exists(Path(r.name)), !r.shown);
        if (r.shown) {
            EXPECT_GT(at, last);  // in the order of the names
            last = at;
        }
    }
    EXPECT_EQ(TimesSent("Press (ENTER) to Continue"), 3);
    // Each reply looked at costs a screen clear.
    EXPECT_EQ(TimesSent("\f"), 6);
}

TEST_F(ReplyDisplayTest, LeavingTheDisplayWithEStillPausesAndDeletes) {
    std::vector<std::string> body;
    for (int i = 1; i <= 40; ++i)
        body.push_back("LINE " + std::to_string(i));
    Write("LONG.REP", ReplyText("MARY ANN SMITH", "MALARIA", body));

    Type("E\r");
    ASSERT_FALSE(Ends([&] { salvia.ShowReplies(); }));

    // Page one holds 21 lines: the four of the head and LINE 1 to LINE 17, each with a NUL
    // before its line end.
    std::string pageOne;
    for (const std::string& line :
         text::SplitLines(ReplyText("MARY ANN SMITH", "MALARIA",
                                    std::vector<std::string>(body.begin(), body.begin() + 17)))) {
        pageOne += line + "\0\r\n"s;
    }
    EXPECT_NE(Sent().find(pageOne), std::string::npos);
    EXPECT_EQ(Sent().find("LINE 18"), std::string::npos);
    const std::size_t exit = Sent().find("Press (ENTER) to Continue or (E) to Exit");
    ASSERT_NE(exit, std::string::npos);
    EXPECT_NE(Sent().find("Press (ENTER) to Continue ", exit + 1), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("LONG.REP")));
}

TEST_F(ReplyDisplayTest, AHundredRepliesAStartTheRestWait) {
    for (int i = 1; i <= 101; ++i) {
        const std::string n = std::to_string(1000 + i);
        Write("R" + n + ".REP", ReplyText("MARY ANN SMITH", n));
    }
    ShowReplies(101);
    EXPECT_EQ(TimesSent("Press (ENTER) to Continue"), 100);
    EXPECT_FALSE(fs::exists(Path("R1100.REP")));
    EXPECT_TRUE(fs::exists(Path("R1101.REP")));

    // The next start shows the one that waited.
    machine.port.ClearSent();
    ShowReplies(1);
    EXPECT_NE(Sent().find("ILLNESS: 1101"), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("R1101.REP")));
}

TEST_F(ReplyDisplayTest, WhatIsNoReplyForTheCallerIsNeitherShownNorDeleted) {
    const std::string forCaller = ReplyText("MARY ANN SMITH", "SECRET");
    fs::create_directory(Path("away"));
    Write("away/OTHER.REP", forCaller);
    fs::create_symlink(Path("away/OTHER.REP"), Path("LINK.REP"));
    fs::create_directory(Path("FOLDER.REP"));
    Write("SHORT.REP", "From : Tansy @ 2:250/2.0\r\nMARY ANN SMITH\r\n");
    Write("EMPTY.REP", "");
    // Names the display would take for another file: a backslash reads as a folder, and
    // leading blanks are trimmed (" AWAY.REP" would show "AWAY.REP").
    Write("away\\OTHER.REP", ReplyText("MARY ANN SMITH", "BACKSLASH"));
    Write("AWAY.REP", ReplyText("JOHN DOE", "NOT FOR MARY"));
    Write(" AWAY.REP", ReplyText("MARY ANN SMITH", "BLANK"));
    Write("LONGLINE.REP", ReplyText("MARY ANN SMITH" + std::string(2000, ' ') + "X", "LONG"));
    Write("NOTREP.TXT", forCaller);

    ShowReplies(0);
    EXPECT_EQ(Sent().find("ILLNESS"), std::string::npos);
    EXPECT_EQ(TimesSent("Press ("), 0);
    for (const char* name : {"away/OTHER.REP", "LINK.REP", "FOLDER.REP", "SHORT.REP", "EMPTY.REP",
                             "away\\OTHER.REP", "AWAY.REP", " AWAY.REP", "LONGLINE.REP"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(fs::symlink_status(Path(name))));
    }
}

TEST_F(ReplyDisplayTest, NoRepliesShowNothing) {
    ShowReplies(0);
    EXPECT_EQ(Sent(), "");
}

}  // namespace
