// The network query: the query file a caller's word becomes, its screens, boards outside the
// network, and names that never collide with a query still waiting.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "door/salvia_fixture.h"
#include "formats/query_file.h"
#include "platform/files.h"
#include "text/lines.h"

namespace {

using fakes::Caller;
using Lines = std::vector<std::string>;

// Lines 1-5 of a board's MAIL.CFG and the three directory lines tansy reads after them.
const std::string kMailConfig =
    "Salvia Network\r\n2\r\n250\r\n1\r\n0\r\n/bbs/salvia\r\n/bbs/netmail\r\n/bbs/inbound\r\n";

class NetworkQueryTest : public fakes::SalviaTest {
  protected:
    // A caller without ANSI, so that the screens read back as plain lines.
    NetworkQueryTest() : SalviaTest(Caller::kPlain) {}

    // The caller presses "F", types word and Enter, then Enter at the pause.
    void SendQuery(const std::string& word) {
        Type(word + "\r\r");
        ASSERT_FALSE(Ends([&] { salvia.NetworkQuery(); }));
    }

    std::vector<std::string> Queries() const {
        return platform::FindFiles(machine.directory.Path(), "*.SLV");
    }
    Lines QueryLines(const std::string& name) const {
        return text::SplitLines(platform::ReadWholeFile(machine.directory.Path() / name));
    }
    void RemoveQueries() {
        for (const std::string& name : Queries())
            std::filesystem::remove(machine.directory.Path() / name);
    }

    // The lines sent to the caller after the last screen clear.
    Lines LastScreen() const {
        const std::string& sent = Sent();
        return text::SplitLines(std::string_view(sent).substr(sent.rfind('\f') + 1));
    }
};

TEST_F(NetworkQueryTest, WritesTheQueryAndShowsWhatWasSent) {
    Door().Session().userName = "Mary Ann Smith";
    machine.directory.Write("MAIL.CFG", kMailConfig);
    SendQuery("Fever");

    // The entry screen, with the word echoed as typed.
    const std::string& sent = Sent();
    const std::size_t entry = sent.find("\f\r\n\r\nHere you will");
    ASSERT_NE(entry, std::string::npos);
    EXPECT_EQ(text::SplitLines(sent.substr(entry + 1, sent.find('\f', entry + 1) - entry - 1)),
              (Lines{"", "",
                     "Here you will be able to enter ONE SEARCHWORD to search for an "
                     "Illness on ",
                     "Another BBS Database.  The one word should be the NAME OF THE ILLNESS or a",
                     "a word that would be in the DESCRIPTION OF THE ILLNESS.", "", "",
                     "SEARCHWORD > Fever"}));
    EXPECT_EQ(sent.substr(0, entry), "\fGathering Information...\r\n");

    ASSERT_EQ(Queries(), (Lines{"12210020.SLV"}));
    EXPECT_EQ(QueryLines("12210020.SLV"),
              (Lines{"2", "250", "1", "0", "MARY ANN SMITH", "Salvia Network",
                     "12-21-1994 at 16:20:00", "FEVER"}));
    const Lines screen = LastScreen();
    ASSERT_GE(screen.size(), 10u);
    EXPECT_EQ(
        Lines(screen.begin(), screen.begin() + 10),
        (Lines{"", "", "Sending Query....", "", "From : MARY ANN SMITH", "To   : Salvia Network",
               "Date : 12-21-1994 at 16:20:00", "Subject : FEVER", "", "12210020.SLV Sent."}));
    EXPECT_EQ(screen.back(), std::string(27, ' ') + " Press (ENTER) to Continue ");
    // Colours, seen on the local screen of a caller with colour: the heading light red, the
    // values bright white and light grey in turn, the file name light blue.
    Reset(Caller::kAnsiColour);
    SendQuery("Fever");
    struct Cell {
        int row, col;
        std::uint8_t attribute;
    };
    for (const Cell& c : {Cell{3, 1, 0x0C}, Cell{5, 8, 0x0F}, Cell{6, 8, 0x07}, Cell{7, 8, 0x0F},
                          Cell{8, 11, 0x07}, Cell{10, 1, 0x09}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(Screen().At(c.row, c.col).attribute, c.attribute);
    }
}

// The caller is told the query was sent only once it is: at the moment "Sent." goes out the
// file is in place, whole and readable by tansy, and no temporary of it is left beside it.
TEST_F(NetworkQueryTest, SentIsShownOnlyOnceTheQueryIsInPlace) {
    machine.directory.Write("MAIL.CFG", kMailConfig);
    const platform::Temporaries staging = formats::QueryTemporaries(machine.directory.Path());
    bool told = false;
    machine.port.OnSend([&](const std::string& sent) {
        if (told || sent.find(" Sent.") == std::string::npos) return;
        told = true;
        const Lines queries = Queries();
        ASSERT_EQ(queries, (Lines{"12210020.SLV"}));
        EXPECT_EQ(QueryLines(queries[0]).size(), 8u);
        for (const std::string& name : platform::FindFiles(machine.directory.Path(), "*"))
            EXPECT_FALSE(platform::IsTemporaryName(name, staging)) << name;
        struct stat st {};
        ASSERT_EQ(::stat((machine.directory.Path() / queries[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, platform::NewFileMode(0644));
    });
    SendQuery("fever");
    machine.port.OnSend(nullptr);
    EXPECT_TRUE(told);
}

TEST_F(NetworkQueryTest, TheWordIsUpperCasedAndOtherwiseKeptAsTyped) {
    machine.directory.Write("MAIL.CFG", kMailConfig);
    struct Case {
        const char* name;
        std::string typed;
        std::string line8;
    };
    const Case cases[] = {
        {"mixed case", "Scarlet fever", "SCARLET FEVER"},
        {"Enter alone sends an empty word", "", ""},
        {"blanks are kept", "  flu ", "  FLU "},
        {"only a-z change", "a-1_z", "A-1_Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveQueries();
        SendQuery(c.typed);
        const auto queries = Queries();
        ASSERT_EQ(queries.size(), 1u);
        const Lines lines = QueryLines(queries[0]);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[7], c.line8);
        // The file ends with the line end of its eighth line, even when that line is empty.
        const std::string bytes = platform::ReadWholeFile(machine.directory.Path() / queries[0]);
        EXPECT_EQ(bytes.substr(bytes.size() - c.line8.size() - 2), c.line8 + "\r\n");
    }
}

TEST_F(NetworkQueryTest, WhatMailCfgHolds) {
    const std::string extra = kMailConfig + "/bbs/spool\r\nanything else\r\n";
    struct Case {
        const char* name;
        const char* fileName;  // nullptr: no MAIL.CFG
        std::string bytes;
        Lines address;  // empty: the board is told it is not in the network
    };
    const Case cases[] = {
        {"no MAIL.CFG", nullptr, "", {}},
        {"found ignoring case", "mail.cfg", kMailConfig, {"2", "250", "1", "0"}},
        {"lines after the fifth are ignored", "MAIL.CFG", extra, {"2", "250", "1", "0"}},
        {"five lines, LF ends", "MAIL.CFG", "x\n2\n250\n1\n0", {"2", "250", "1", "0"}},
        {"the leading numbers, as tansy reads them",
         "MAIL.CFG",
         "x\n 2 , x\n250  ; our net\n\"1\"\n\n",
         {"2", "250", "1", "0"}},
        {"four lines are too few", "MAIL.CFG", "x\r\n2\r\n250\r\n1\r\n", {}},
        {"an empty file", "MAIL.CFG", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        RemoveQueries();
        for (const char* name : {"MAIL.CFG", "mail.cfg"})
            std::filesystem::remove(machine.directory.Path() / name);
        if (c.fileName != nullptr) machine.directory.Write(c.fileName, c.bytes);
        if (c.address.empty()) {
            Type("\r");
            ASSERT_FALSE(Ends([&] { salvia.NetworkQuery(); }));
            EXPECT_TRUE(Queries().empty());
            // The notice and the pause, nothing else; a file that is there is read first.
            const std::string gathering =
                c.fileName != nullptr ? "Gathering Information...\r\n" : "";
            EXPECT_EQ(Sent(), "\f" + gathering +
                                  "This BBS isn't part of the Salvia Network.\r\n\r\n" +
                                  std::string(27, ' ') + " Press (ENTER) to Continue ");
            continue;
        }
        SendQuery("flu");
        const auto queries = Queries();
        ASSERT_EQ(queries.size(), 1u);
        const Lines lines = QueryLines(queries[0]);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4), c.address);
    }
}

TEST_F(NetworkQueryTest, AQueryStillWaitingKeepsItsNameAndTheNextGetsAFreeOne) {
    machine.directory.Write("MAIL.CFG", kMailConfig);
    SendQuery("malaria");
    // The same minute and second an hour later, and again in that very second: the time
    // name repeats, so the later queries get free names, and each screen shows the real one.
    Door().Session().timeLeft = Door().Session().minutesLeft = 240;  // the caller stays on
    machine.clock.Advance(3600 * 1000);
    SendQuery("measles");
    SendQuery("mumps");

    const auto queries = Queries();
    ASSERT_EQ(queries.size(), 3u);
    Lines words;
    for (const std::string& name : queries) {
        SCOPED_TRACE(name);
        const Lines lines = QueryLines(name);
        ASSERT_EQ(lines.size(), 8u);
        words.push_back(lines[7]);
        EXPECT_EQ(name.size(), 12u);
        EXPECT_EQ(name.substr(0, 4), "1221");
        EXPECT_NE(Sent().find("Subject : " + lines[7] + "\r\n\r\n" + name + " Sent."),
                  std::string::npos);
    }
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (Lines{"MALARIA", "MEASLES", "MUMPS"}));
    EXPECT_EQ(QueryLines("12210020.SLV"),
              (Lines{"2", "250", "1", "0", "MARY ANN SMITH", "Salvia Network",
                     "12-21-1994 at 16:20:00", "MALARIA"}));
}

}  // namespace
