// The journal and pharmacy reader: its menu, the index pages, finding a title, reading an
// entry screen by screen, and libraries that are missing, odd or large.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/salvia_fixture.h"
#include "text/lines.h"
#include "text/trim.h"

namespace {

using fakes::Caller;

// "@TITLE 01" ... with one text line and an end line each.
std::string NumberedTitles(int count) {
    // Each entry takes exactly three lines, so a count of 0 gives an empty library. Numbers below
    // 10 get a leading zero, which keeps the titles at the two digits that Range() expects back.
    std::string library;
    for (int i = 1; i <= count; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        library += "@TITLE " + n + "\r\nText of " + n + ".\r\n!\r\n";
    }
    return library;
}

// Both ends are included, and a first above last gives an empty list. The titles come without the
// "@" of the library file, the way the index shows them: Range(33, 33) is the single "TITLE 33".
std::vector<std::string> Range(int first, int last) {
    std::vector<std::string> titles;
    for (int i = first; i <= last; ++i)
        titles.push_back("TITLE " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    return titles;
}

// "LINE 01" ... "LINE count" as an entry's text lines.
std::string NumberedLines(int count) {
    // The last line has its line end too, so a test can append "!END" straight away, or leave it
    // off to let the file stop inside the entry.
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += "LINE " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    return lines;
}

// Each test writes a library, queues all the keys of the visit with Type(), runs the reader until
// it returns, and only then looks at Screens(). The keys have to be queued first because the call
// does not come back between two prompts.
class LibraryReaderTest : public fakes::SalviaTest {
  protected:
    // A caller without ANSI: every clear screen is a form feed and the text comes without
    // escape sequences or markup, so each screen the caller saw can be read back as lines.
    LibraryReaderTest() : SalviaTest(Caller::kPlain) {}

    void Journal(const std::string& bytes) { machine.directory.Write("slv.jnl", bytes); }

    // The screens sent to the caller since the reader started, each as its lines.
    std::vector<std::vector<std::string>> Screens() const {
        // Anything sent before the first form feed belongs to no screen and is dropped. The whole
        // sent buffer is read, so a test that loops over cases must call ClearSent() first, or the
        // screens of earlier cases are counted as well.
        std::vector<std::vector<std::string>> screens;
        const std::string& sent = Sent();
        for (std::size_t at = sent.find('\f'); at != std::string::npos;) {
            const std::size_t next = sent.find('\f', at + 1);
            // On the last screen next is npos, which makes the length far larger than what is
            // left; substr cuts it at the end of the text. The loop then stops because at becomes
            // npos.
            screens.push_back(
                text::SplitLines(std::string_view(sent).substr(at + 1, next - at - 1)));
            at = next;
        }
        return screens;
    }

    // The text must stand within one line: a phrase that the reader breaks over two lines is not
    // found. Since part of a line is enough, prompts can be checked without the key echoed after
    // them.
    static bool Shows(const std::vector<std::string>& screen, std::string_view textShown) {
        for (const std::string& line : screen) {
            if (line.find(textShown) != std::string::npos) return true;
        }
        return false;
    }
};

// The heading, its two line breaks, the titles and the prompt with the key echoed.
std::vector<std::string> IndexPage(const std::vector<std::string>& titles,
                                   const std::string& prompt) {
    std::vector<std::string> page = {"Salvia Medical Journal Index", "", ""};
    page.insert(page.end(), titles.begin(), titles.end());
    page.push_back(prompt);
    return page;
}

TEST_F(LibraryReaderTest, MenuOfEachInstance) {
    struct Case {
        const char* name;
        // Journal and pharmacy are separate entry points, so a pointer to member lets one loop
        // body run the same checks on both.
        void (salvia::Salvia::*show)();
        const char* file;
        std::vector<std::string> menu;
    };
    const std::string intro1 =
        "        Here you will be able to read articles and information on certain ";
    const std::string intro2 =
        " subjects than is available from the diagnosis part of this program.";
    const Case cases[] = {
        {"journal",
         &salvia::Salvia::ShowJournal,
         "slv.jnl",
         {"Salvia Online Medical Journal", "", "", "", intro1, intro2, "", "",
          "[1] Index of Articles and Subjects & Select", "[2] Enter an Article or Subject to Read",
          "[3] Quit to Main Menu", "3"}},
        {"pharmacy",
         &salvia::Salvia::ShowPharmacy,
         "slvpharm.dat",
         {"Salvia Online Pharmacy", "", "", intro1, intro2,
          " FOR ENTERTAINMENT/INFORMATION PURPOSES ONLY. FOLLOW THE DIRECTIONS OF YOUR",
          " DOCTOR OR PHARMACISTS!", "", "[1] Index of Drugs & Select",
          "[2] Enter a Drug to Research", "[3] Quit to Main Menu", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        // The library has to exist, even with one title, because without it the reader shows its
        // notice instead of the menu.
        machine.directory.Write(c.file, NumberedTitles(1));
        // Key 3 leaves from the menu, which gives exactly one screen; its echo is the "3" that
        // ends each expected menu.
        Type("3");
        (salvia.*c.show)();
        const auto screens = Screens();
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(screens[0], c.menu);
    }
}

TEST_F(LibraryReaderTest, MissingLibrary) {
    struct Case {
        const char* name;
        void (salvia::Salvia::*show)();
        const char* message;
    };
    const Case cases[] = {
        {"journal", &salvia::Salvia::ShowJournal, " No Journal Exists"},
        {"pharmacy", &salvia::Salvia::ShowPharmacy, " No Pharmacy Exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        // No library file is written in this test. The one key answers the pause under the notice,
        // after which the reader returns without offering its menu.
        Type("\r");
        (salvia.*c.show)();
        const auto screens = Screens();
        ASSERT_EQ(screens.size(), 1u);
        // This must stop the test when it fails, since the next check reads the first line of the
        // screen.
        ASSERT_FALSE(screens[0].empty());
        EXPECT_EQ(screens[0][0], c.message);
        EXPECT_TRUE(Shows(screens[0], "Press (ENTER) to Continue"));
        EXPECT_FALSE(Shows(screens[0], "[1]"));
    }
}

TEST_F(LibraryReaderTest, IndexPages) {
    const std::string more = "[S]elect [M]ore or [Q]uit : ";
    const std::string last = "[S]elect or [Q]uit : ";
    struct Case {
        const char* name;
        int titles;
        std::string keys;
        std::vector<std::vector<std::string>> pages;
    };
    // A page holds 16 titles, and [M]ore depends on the page being full, not on titles being left.
    // So 20 titles give 16 + 4 and 33 give 16 + 16 + 1, while exactly 16 give a full page offering
    // [M]ore and then a page with no titles. Keys work in either case and are echoed as typed.
    const Case cases[] = {
        {"20 titles",
         20,
         "1MQ",
         {IndexPage(Range(1, 16), more + "M"), IndexPage(Range(17, 20), last + "Q")}},
        {"exactly 16 titles",
         16,
         "1MQ",
         {IndexPage(Range(1, 16), more + "M"), IndexPage({}, last + "Q")}},
        {"33 titles",
         33,
         "1mmq",
         {IndexPage(Range(1, 16), more + "m"), IndexPage(Range(17, 32), more + "m"),
          IndexPage(Range(33, 33), last + "q")}},
        {"Q on a full page", 20, "1Q", {IndexPage(Range(1, 16), more + "Q")}},
        {"no titles", 0, "1Q", {IndexPage({}, last + "Q")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        // The leading line has no "@", so it must not show up on a page. It also means that the
        // case with 0 titles still has a library with something in it.
        Journal("Lines before the first title are not listed.\r\n" + NumberedTitles(c.titles));
        Type(c.keys);
        salvia.ShowJournal();
        const auto screens = Screens();
        // The extra screen is the menu, where the first key, "1", picks the index. Q on a page
        // leaves the reader altogether: a return to the menu would add one more screen and fail
        // here.
        ASSERT_EQ(screens.size(), 1 + c.pages.size());
        for (std::size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(screens[1 + i], c.pages[i]) << "page " << i + 1;
    }
}

TEST_F(LibraryReaderTest, IndexListsTitlesWhereverTheyStandAndCutsThemAt78) {
    // The title is 1 + 77 + 3 = 81 characters long, so a cut at 78 drops exactly the "xyz".
    const std::string wide = "W" + std::string(77, '-') + "xyz";
    // The first entry has no end line before the second title, and the last title follows a line
    // outside any entry. Both are listed, because the "@" at the start of a line is what makes a
    // title for the index.
    Journal("@FIRST\r\ntext\r\n@INSIDE THE TEXT\r\nmore text\r\n!end\r\nbetween entries\r\n@" +
            wide + "\r\n");
    Type("1Q");
    salvia.ShowJournal();
    const auto screens = Screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1], IndexPage({"FIRST", "INSIDE THE TEXT", wide.substr(0, 78)},
                                    "[S]elect or [Q]uit : Q"));
}

TEST_F(LibraryReaderTest, TitleMatching) {
    struct Case {
        const char* name;
        std::string titleLine;
        std::string reply;
        bool found;
    };
    // The reply is upper-cased but the stored title is not, so "flu" becomes "FLU" and cannot
    // match "Flu". A match may end in the middle of a word, as in FLUORIDE, but may not begin
    // there, as in INFLUENZA. A bracket bounds a word just as a blank does, which is why
    // "acetaminophen" is found.
    const Case cases[] = {
        {"exact", "@FLU", "FLU", true},
        {"reply upper-cased", "@FLU", "flu", true},
        {"trailing blanks of the title", "@FLU   ", "flu", true},
        {"trailing blanks of the reply", "@FLU", "flu  ", true},
        {"stored title not upper case", "@Flu", "flu", false},
        {"stored title not upper case, as a prefix", "@Flu shot", "flu", false},
        {"leading blank of the title: the word is in it", "@ FLU", "flu", true},
        {"leading blank of the reply", "@FLU", " flu", true},
        {"the title begins with the reply", "@FLU SHOT", "flu", true},
        {"the title begins with part of a word", "@FLUORIDE", "flu", true},
        {"the reply is a word of the title", "@PARACETAMOL (ACETAMINOPHEN)", "acetaminophen", true},
        {"the reply's words stand in the title", "@ACUTE SORE THROAT", "sore throat", true},
        {"the reply only inside a word", "@INFLUENZA", "flu", false},
        {"the reply longer than the title", "@FL", "flu", false},
        {"an empty reply", "@FLU", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        // Another entry stands in front, so the search has to pass over a title that does not
        // match and then start reading at the right place; the check for "cold text" below would
        // catch a wrong start.
        Journal("@COLD\r\ncold text\r\n!\r\n" + c.titleLine + "\r\nflu text\r\n!\r\n");
        // The "2" picks the name prompt, the first Enter ends the reply, and the second answers
        // the pause that follows either the entry or the not-found message.
        Type("2" + c.reply + "\r\r");
        salvia.ShowJournal();
        const auto screens = Screens();
        // Menu, selection, searching (with the not-found message), and the entry when found.
        ASSERT_EQ(screens.size(), c.found ? 4u : 3u);
        EXPECT_EQ(screens[2][0], "Searching....");
        EXPECT_EQ(Shows(screens[2], "Article not found."), !c.found);
        if (c.found) {
            EXPECT_TRUE(Shows(screens[3], "flu text"));
            EXPECT_TRUE(Shows(screens[3], "End of Article."));
            EXPECT_FALSE(Shows(screens[3], "cold text"));
        }
    }
}

// The whole title first, wherever it stands; else the first title that begins with the reply;
// else the first that holds it as a word.
TEST_F(LibraryReaderTest, AWholeTitleBeatsABeginningWhichBeatsAWord) {
    struct Case {
        const char* name;
        std::string reply;
        const char* shown;  // a line of the entry shown; null: not found
    };
    // For "cold", HEAD COLD holds the word, COLD SORE begins with it, and COLD, the last entry, is
    // the whole title and wins. A search that settled for its first hit would show the wrong
    // entry. For "pain", the word in CHEST PAIN comes first, yet PAINKILLER PAIN wins because it
    // begins with the reply.
    const Case cases[] = {
        {"the whole title beats a beginning and a word", "cold", "plain cold"},
        {"a beginning", "cold s", "cold sore"},
        {"the first beginning", "chest", "chest pain"},
        {"a later beginning beats an earlier word", "pain", "painkiller"},
        {"a word", "sore", "cold sore"},
        {"only inside a word", "killer", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        // The order of these entries carries the test: the weaker matches stand before the
        // stronger ones, so moving an entry can make a case pass without proving anything.
        Journal(
            "@HEAD COLD\r\nhead cold\r\n!\r\n@COLD SORE\r\ncold sore\r\n!\r\n"
            "@CHEST PAIN\r\nchest pain\r\n!\r\n@CHEST COLD\r\nchest cold\r\n!\r\n"
            "@PAINKILLER PAIN\r\npainkiller\r\n!\r\n@COLD\r\nplain cold\r\n!\r\n");
        Type("2" + c.reply + "\r\r");
        salvia.ShowJournal();
        const auto screens = Screens();
        ASSERT_EQ(screens.size(), c.shown ? 4u : 3u);
        if (c.shown) {
            EXPECT_TRUE(Shows(screens[3], c.shown));
        } else {
            EXPECT_TRUE(Shows(screens[2], "Article not found."));
        }
    }
}

TEST_F(LibraryReaderTest, FirstMatchingTitleWins) {
    // The two titles are identical, so only the text lines can tell which entry was read.
    Journal("@FLU\r\nfirst\r\n!\r\n@FLU\r\nsecond\r\n!\r\n");
    Type("2flu\r\r");
    salvia.ShowJournal();
    const auto screens = Screens();
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_EQ(screens[3][0], "FLU");  // the heading is the typed name
    EXPECT_TRUE(Shows(screens[3], "first"));
    EXPECT_FALSE(Shows(screens[3], "second"));
}

// The index notes where its titles stand; a title named after it is read from there, or
// looked for in the part of the library the index did not reach. The first title still wins.
TEST_F(LibraryReaderTest, SelectingAfterTheIndex) {
    struct Case {
        const char* name;
        std::string keys;
        std::string firstLine;  // of the last screen: the entry's heading, or the search's
        const char* shown;      // the entry's text, or the not-found message
    };
    // With 41 titles at 16 a page, title 05 is on the first page, while title 33 would be on the
    // third and must be looked for beyond what the index has read. "1MMS" reads 16 + 16 + 9
    // titles, the whole library, before title 40 is named.
    const Case cases[] = {
        {"on the page read", "1Stitle 05\r\r", "TITLE 05", "Text of 05."},
        {"past the pages read", "1Stitle 33\r\r", "TITLE 33", "Text of 33."},
        {"after the whole index", "1MMStitle 40\r\r", "TITLE 40", "Text of 40."},
        {"not in the library", "1Stitle 99\r\r", "Searching....", "Article not found."},
    };
    // The second TITLE 05 lies in the part that the first index page does not reach. A search of
    // only that part would find this one, so the titles already noted have to be tried first.
    Journal(NumberedTitles(40) + "@TITLE 05\r\nA later entry of the same title.\r\n!\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        Type(c.keys);
        salvia.ShowJournal();
        const auto screens = Screens();
        // The number of screens depends on how many index pages a case turns, so the checks below
        // use the last screen: the entry if it was found, otherwise the search screen with its
        // message.
        ASSERT_GE(screens.size(), 3u);
        EXPECT_EQ(screens.back()[0], c.firstLine);
        EXPECT_TRUE(Shows(screens.back(), c.shown));
        EXPECT_FALSE(Shows(screens.back(), "later entry"));
    }
}

TEST_F(LibraryReaderTest, EntryScreens) {
    struct Case {
        const char* name;
        std::string entry;                   // the lines after the title line
        std::vector<std::size_t> perScreen;  // entry lines shown on each screen
    };
    // A screen takes 16 entry lines, and the end line counts as one. So 40 + 1 lines split into
    // 16, 16 and 9, while 15 + 1 fill one screen exactly and the closing notice moves to a second
    // screen with no entry lines. Without an end line, the end of the file closes the entry.
    const Case cases[] = {
        {"40 lines and the end line",
         NumberedLines(40) + "!END\r\n@NEXT\r\nnext text\r\n!\r\n",
         {16, 16, 9}},
        {"15 lines and the end line", NumberedLines(15) + "!END\r\n", {16, 0}},
        {"file ends inside the entry", NumberedLines(20), {16, 4}},
        {"file ends without a line end", NumberedLines(2) + "LINE 03", {3}},
        {"titles inside the text", "LINE 01\r\n@LINE TITLE\r\nLINE 03\r\n!END\r\n", {4}},
        {"end line at once", "!END\r\nLINE after the end\r\n", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        Journal("@FLU\r\n" + c.entry);
        // Each entry screen ends in a pause, so one Enter is queued per screen, besides the one
        // that ends the name.
        Type("2flu\r" + std::string(c.perScreen.size(), '\r'));
        salvia.ShowJournal();
        const auto screens = Screens();
        // The three screens in front are the menu, the name prompt and the search.
        ASSERT_EQ(screens.size(), 3 + c.perScreen.size());
        // The entry's lines up to and including its end line, in order, split into screens.
        std::vector<std::string> expected;
        // The expected lines come from the entry itself, so a line lost, repeated or swapped where
        // one screen passes to the next fails the comparison, even if the counts per screen are
        // right.
        for (const std::string& line : text::SplitLines(c.entry)) {
            expected.push_back(line);
            if (line.starts_with("!")) break;
        }
        std::vector<std::string> shown;
        std::vector<std::size_t> counts;
        for (std::size_t i = 3; i < screens.size(); ++i) {
            EXPECT_EQ(screens[i][0], "FLU");
            std::size_t count = 0;
            for (const std::string& line : screens[i]) {
                // This leaves out the heading, blank lines and prompts. It works only while the
                // entry text of the cases begins with "LINE", "!" or "@"; a new case with other
                // text would go uncounted.
                if (!line.starts_with("LINE") && !line.starts_with("!") && !line.starts_with("@"))
                    continue;
                shown.push_back(line);
                ++count;
            }
            counts.push_back(count);
            EXPECT_EQ(Shows(screens[i], "End of Article."), i + 1 == screens.size());
        }
        EXPECT_EQ(counts, c.perScreen);
        EXPECT_EQ(shown, expected);
        EXPECT_FALSE(Shows(screens.back(), "next text"));
        EXPECT_FALSE(Shows(screens.back(), "after the end"));
    }
}

TEST_F(LibraryReaderTest, QuitAtTheNamePromptLeavesAtOnce) {
    // The third case reaches the name prompt by way of the index, the other two from the menu.
    for (const std::string keys : {"2q\r", "2Q\r", "1Sq\r"}) {
        SCOPED_TRACE(keys);
        machine.port.ClearSent();
        Journal(NumberedTitles(2));
        Type(keys);
        salvia.ShowJournal();
        // Finding the prompt shows that the visit got that far; without this, the missing
        // "Searching...." would prove little.
        EXPECT_NE(Sent().find(" Enter ARTICLE NAME to read or Q to Quit : "), std::string::npos);
        EXPECT_EQ(Sent().find("Searching...."), std::string::npos);
        // The Enter after Q must be consumed too, or it would answer whatever prompt the caller
        // meets next.
        EXPECT_FALSE(machine.port.DataWaiting());
    }
}

TEST_F(LibraryReaderTest, PharmacyTexts) {
    machine.directory.Write("SLVPHARM.DAT", "@ASPIRIN\r\nPain relief.\r\n!\r\n");
    Type("2aspirin\r\r");
    salvia.ShowPharmacy();
    Type("2ibuprofen\r\r");
    salvia.ShowPharmacy();
    const auto screens = Screens();
    // The sent text is not cleared between the two visits: the first gives four screens (menu,
    // name prompt, search, entry) and the second three, as nothing is found. Screen 6 is therefore
    // the second search.
    ASSERT_EQ(screens.size(), 7u);
    EXPECT_EQ(screens[1][0], "Selecting an Drug from Salvia Pharmacy");
    EXPECT_TRUE(Shows(screens[1],
                      "If you don't know the name of a Drug Select Index Drugs from Prior Menu"));
    EXPECT_TRUE(Shows(screens[1], " Enter DRUG NAME to read or Q to Quit : aspirin"));
    EXPECT_TRUE(Shows(screens[3], "Pain relief."));
    EXPECT_TRUE(Shows(screens[3], "End of Drug Information."));
    EXPECT_TRUE(Shows(screens[6], "Drug not found."));
}

// An ANSI caller: the local screen shows where the prompts land under the header bar.
class LibraryReaderScreenTest : public fakes::SalviaTest {
  protected:
    std::string Trimmed(int row) { return std::string(text::TrimRight(Row(row))); }

    // Row 2 shows the header bar's full blocks with heading centred over them, in blue on
    // light grey.
    void ExpectHeading(std::string_view heading) {
        // The heading sits one column left of the middle. For the 28 characters of "Salvia Medical
        // Journal Index" this gives 52 / 2 - 1 = 25 blocks before it and 80 - 25 - 28 = 27 after
        // it. A heading may have at most 78 characters, since for 79 the unsigned subtraction
        // would wrap.
        const std::size_t before = (80 - heading.size()) / 2 - 1;
        EXPECT_EQ(Row(2), std::string(before, '\xDB') + std::string(heading) +
                              std::string(80 - before - heading.size(), '\xDB'));
        std::string attributes;
        for (std::size_t i = 0; i < heading.size(); ++i)
            attributes += "71";
        // RowAttributes gives two characters per cell, hence the doubled offset: with 25 blocks in
        // front, the heading's attributes start at 50.
        EXPECT_EQ(Screen().RowAttributes(2).substr(2 * before, attributes.size()), attributes);
    }
};

TEST_F(LibraryReaderScreenTest, SelectionFromTheMenuHasItsOwnScreen) {
    machine.directory.Write("slv.jnl", NumberedTitles(3));
    // Q at the name prompt ends the visit before the search clears the screen, so the prompt's own
    // screen is still there to be read.
    Type("2q\r");
    salvia.ShowJournal();
    EXPECT_EQ(Trimmed(1), std::string(80, '\xDC'));
    ExpectHeading("Selecting an Article from Salvia Journal");
    EXPECT_EQ(Trimmed(5),
              "If you don't know the name of an Article Select Index Articles from Prior Menu");
    EXPECT_EQ(Trimmed(6), " Enter ARTICLE NAME to read or Q to Quit : q");
}

TEST_F(LibraryReaderScreenTest, SelectionFromTheIndexIsThePromptUnderTheList) {
    struct Case {
        const char* name;
        int titles;
        std::string keys;
        int titleRows;
        std::string indexPrompt;
    };
    const Case cases[] = {
        {"at the last page", 3, "1sq\r", 3, "[S]elect or [Q]uit : s"},
        {"on a full page", 20, "1Sq\r", 16, "[S]elect [M]ore or [Q]uit : S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        machine.directory.Write("slv.jnl", NumberedTitles(c.titles));
        Type(c.keys);
        salvia.ShowJournal();
        ExpectHeading("Salvia Medical Journal Index");
        EXPECT_EQ(Trimmed(5), "TITLE 01");
        // Titles start at row 5, so the last one is at row 4 + titleRows. Three titles take rows 5
        // to 7, with the index prompt at row 8 and the name prompt at row 9; a full page of 16
        // ends at row 20, with the prompts at rows 21 and 22.
        EXPECT_EQ(Trimmed(4 + c.titleRows), Range(c.titleRows, c.titleRows)[0]);
        EXPECT_EQ(Trimmed(5 + c.titleRows), c.indexPrompt);
        EXPECT_EQ(Trimmed(6 + c.titleRows), " Enter ARTICLE NAME to read or Q to Quit : q");
        EXPECT_EQ(Sent().find("Selecting an Article"), std::string::npos);
    }
}

TEST_F(LibraryReaderScreenTest, OddBytesAndLongLinesAreShown) {
    // The length 3 is given because a plain C string would end at the NUL and lose the "B".
    machine.directory.Write("slv.jnl", "@LONG" + std::string(10000, 'L') + "\r\n" + "@BYTES\r\n" +
                                           std::string("A\0B", 3) +
                                           "\r\n\x80\xB0\xDB\xFF\r\n!END\r\n" + "@WIDE\r\n" +
                                           std::string(100000, 'x') + "\r\n!END WIDE\r\n");
    Type("1Q");
    salvia.ShowJournal();
    // The four letters of "LONG" and 74 more make the 78 characters at which the index cuts a
    // title. The next title on row 6 shows that the rest of the long line did not spill over.
    EXPECT_EQ(Trimmed(5), "LONG" + std::string(74, 'L'));
    EXPECT_EQ(Trimmed(6), "BYTES");
    EXPECT_EQ(Trimmed(7), "WIDE");

    // A NUL shows as a blank; bytes 128-255 are cells like any other.
    Type("2bytes\r\r");
    salvia.ShowJournal();
    EXPECT_EQ(Row(5).substr(0, 3), "A B");
    EXPECT_EQ(Trimmed(6), "\x80\xB0\xDB\xFF");
    EXPECT_EQ(Trimmed(7), "!END");
    EXPECT_EQ(Trimmed(8), "End of Article.");
    // The NUL reaches the caller as a blank.
    EXPECT_EQ(WriteWith("A B"), fakes::Positioned(5, 1, "[1;32;40m", "A B"));  // light green

    machine.port.ClearSent();
    Type("2wide\r\r");
    salvia.ShowJournal();
    const std::size_t end = Sent().find("!END WIDE");
    ASSERT_NE(end, std::string::npos);
    // The search starts at the end line, so the notice has to come after it.
    EXPECT_NE(Sent().find("End of Article.", end), std::string::npos);
}

// A library is read as far as 32 MB: past that the index and the search stop and say so. One
// that is no file at all (a FIFO, a link to a device) is no library, and is never waited for.
TEST_F(LibraryReaderTest, ALibraryPastItsLimitOrNoFileAtAllEndsAtOnce) {
    const std::filesystem::path path = machine.directory.Write("slv.jnl", "@FLU\r\n!\r\n");
    // Resizing fills the file with zero bytes up to 33 MB, just past the limit, and keeps the
    // short entry at the front.
    std::filesystem::resize_file(path, 33 * 1024 * 1024);  // NULs: one endless line
    Type("1Q");
    salvia.ShowJournal();
    EXPECT_NE(Sent().find("File too large!"), std::string::npos);
    // The title read before the limit is still listed: reaching the limit ends the reading but
    // does not discard what was found.
    EXPECT_NE(Sent().find("FLU"), std::string::npos);
    machine.port.ClearSent();
    // A name that is not there forces the search to read on until it meets the limit, and it then
    // reports both the size and the failed search.
    Type("2nothere\r\r");
    salvia.ShowJournal();
    EXPECT_NE(Sent().find("File too large!"), std::string::npos);
    EXPECT_NE(Sent().find("Article not found."), std::string::npos);

    // The file has to go first, because mkfifo fails when the path exists.
    std::filesystem::remove(path);
    // Opening a FIFO for reading normally waits for a writer, and there is none here. Reading
    // /dev/zero would never reach an end, so a reader that treated either as a plain file would
    // hang or run on to its limit.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", machine.directory.Path() / "slvpharm.dat");
    machine.port.ClearSent();
    // One Enter for the pause under each of the two notices.
    Type("\r\r");
    salvia.ShowJournal();
    salvia.ShowPharmacy();
    EXPECT_NE(Sent().find(" No Journal Exists"), std::string::npos);
    EXPECT_NE(Sent().find(" No Pharmacy Exists"), std::string::npos);
}

TEST_F(LibraryReaderTest, HundredThousandLineLibrary) {
    // 19 entries of 5,000 lines, lines outside any entry, and a short last entry: 100,000
    // lines that the index and the search each read through to the end.
    std::string library;
    int lines = 0;
    for (int entry = 1; entry <= 19; ++entry) {
        library += "@TITLE " + std::string(entry < 10 ? "0" : "") + std::to_string(entry) + "\r\n";
        for (int i = 0; i < 4998; ++i)
            library += "A text line of an entry in a large library.\r\n";
        library += "!\r\n";
        lines += 5000;
    }
    // The 19 entries make 95,000 lines, each being a title, 4,998 text lines and an end line. This
    // loop adds 4,995 more to reach 99,995, and the last entry's five lines complete the 100,000.
    for (; lines < 100000 - 5; ++lines)
        library += "Between the entries.\r\n";
    library += "@TITLE 20\r\nLast one.\r\nLine two.\r\nLine three.\r\n!The end.\r\n";
    Journal(library);

    Type("1MStitle 20\r\r");
    salvia.ShowJournal();
    const auto screens = Screens();
    ASSERT_EQ(screens.size(), 5u);  // menu, two index pages, searching, the entry
    EXPECT_EQ(screens[1], IndexPage(Range(1, 16), "[S]elect [M]ore or [Q]uit : M"));
    const std::vector<std::string> page2 = IndexPage(Range(17, 20), "[S]elect or [Q]uit : S");
    // Choosing S puts the name prompt under the list without clearing the screen, so this screen
    // holds more than the index page and only its beginning is compared. The size is checked first
    // because the range below must not run past the end.
    ASSERT_GE(screens[2].size(), page2.size());
    EXPECT_EQ(std::vector<std::string>(screens[2].begin(),
                                       screens[2].begin() + static_cast<long>(page2.size())),
              page2);
    EXPECT_EQ(std::vector<std::string>(screens[4].begin(), screens[4].begin() + 8),
              (std::vector<std::string>{"TITLE 20", "", "", "Last one.", "Line two.", "Line three.",
                                        "!The end.", "End of Article."}));
}

}  // namespace
