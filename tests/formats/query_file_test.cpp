/*
 * Covers the life of a query file: building a query, laying it out as eight lines, reading it back
 * under strict limits, and storing it under a name that is not in use. Names come from the time,
 * with numbered fallbacks when the first choice is taken. The tests share one fixed time and one
 * sample query, so names and contents can be compared exactly. Those that touch the disk work in
 * temporary directories.
 */
#include "formats/query_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/files.h"
#include "support/temp_directory.h"

namespace {
namespace fs = std::filesystem;
using formats::QueryFault;

// 21 March 1995, 14:05:09.
constexpr text::CivilTime kNow{1995, 3, 21, 14, 5, 9, 0};

// The name has small letters and blanks at its end, so upper-casing and unwanted trimming would
// both show.
formats::QueryFile Sample() {
    return formats::MakeQuery({"2", "250", "1", "0"}, "John q. Public  ", "fever", kNow);
}

TEST(QueryFileTest, WriterLaysOutTheEightLines) {
    EXPECT_EQ(formats::QueryFileText(Sample()),
              "2\r\n250\r\n1\r\n0\r\n"
              "JOHN Q. PUBLIC  \r\n"  // upper-cased, not trimmed
              "Salvia Network\r\n"
              "03-21-1995 at 14:05:09\r\n"
              "FEVER\r\n");
    // The configuration lines travel as read; an empty word still makes line 8.
    const auto query = formats::MakeQuery({" 2 ", "\"250\"", "1, x", "0"}, "ann", "", kNow);
    EXPECT_EQ(formats::QueryFileText(query),
              " 2 \r\n\"250\"\r\n1, x\r\n0\r\nANN\r\nSalvia Network\r\n"
              "03-21-1995 at 14:05:09\r\n\r\n");
}

TEST(QueryFileTest, ReaderTakesBackWhatTheWriterWrote) {
    // A ninth line is added to show that the reader stops after the search word and does not treat
    // more text as a fault.
    std::istringstream in(formats::QueryFileText(Sample()) + "extra lines are not read\r\n");
    const auto reading = formats::ReadQueryFile(in);
    ASSERT_TRUE(reading.query) << formats::FaultText(reading);
    EXPECT_EQ(reading.query->address, (std::array<std::string, 4>{"2", "250", "1", "0"}));
    EXPECT_EQ(reading.query->sender, "JOHN Q. PUBLIC  ");
    EXPECT_EQ(reading.query->dateLine, "03-21-1995 at 14:05:09");
    EXPECT_EQ(reading.query->searchWord, "FEVER");
}

// Accepted and refused inputs stand side by side in the table, so that each limit is tested from
// both sides.
TEST(QueryFileTest, ReaderRefusesWhatNoDoorWrites) {
    const std::string longLine(formats::kMaxQueryLineLength + 1, 'A');
    const std::string justFits(formats::kMaxQueryLineLength, 'A');
    // The line is counted from 1 and names the place of the fault; it is 0 when there is none.
    struct Case {
        const char* name;
        std::string bytes;
        QueryFault fault;
        std::size_t line;
    };
    // A file that is too short is reported at its first absent line: 1 for an empty file, 8 after
    // seven lines. The last line needs no line end, but an empty word does, as "D\n" alone would
    // be only seven lines. A CR is part of the line end just before LF and a control character
    // elsewhere. The text with a NUL is given a length, because conversion from a plain literal
    // would stop at that byte.
    const Case cases[] = {
        {"empty file", "", QueryFault::kTooFewLines, 1},
        {"seven lines", "2\n250\n1\n0\nANN\nSalvia Network\nDATE\n", QueryFault::kTooFewLines, 8},
        {"LF line ends and no final line end", "2\n250\n1\n0\nANN\nS\nD\nWORD", QueryFault::kNone,
         0},
        {"an empty word at the very end", "2\n250\n1\n0\nANN\nS\nD\n\n", QueryFault::kNone, 0},
        {"longest line accepted", "2\n250\n1\n0\n" + justFits + "\nS\nD\nW\n", QueryFault::kNone,
         0},
        {"line one byte too long", "2\n250\n1\n0\n" + longLine + "\nS\nD\nW\n",
         QueryFault::kLineTooLong, 5},
        {"NUL in the word", std::string("2\n250\n1\n0\nANN\nS\nD\nW\0RD\n", 24),
         QueryFault::kControlCharacter, 8},
        {"escape sequence in the name", "2\n250\n1\n0\n\x1b[2JANN\nS\nD\nW\n",
         QueryFault::kControlCharacter, 5},
        {"lone CR inside a line", "2\r\n250\r\n1\r1\r\n0\r\nA\r\nS\r\nD\r\nW\r\n",
         QueryFault::kControlCharacter, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        const auto reading = formats::ReadQueryFile(in);
        EXPECT_EQ(reading.fault, c.fault);
        EXPECT_EQ(reading.line, c.line);
        // The query is present exactly when there is no fault, so a caller never gets a
        // half-filled one.
        EXPECT_EQ(reading.query.has_value(), c.fault == QueryFault::kNone);
    }
}

TEST(QueryFileTest, ReaderOfAFileIsBoundedAndFollowsNoLink) {
    testing_support::TempDirectory dir;
    {
        // 64 MB without a line end: refused after reading a few kilobytes of it.
        std::ofstream out(dir / "huge.slv", std::ios::binary);
        // Written in blocks of 1 MiB, 64 times. The stream closes at the end of this scope, so the
        // data is in the file before it is read.
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i)
            out << block;
    }
    auto reading = formats::ReadQueryFile(dir / "huge.slv");
    EXPECT_EQ(reading.fault, QueryFault::kLineTooLong);
    EXPECT_EQ(reading.line, 1u);

    dir.Write("good.slv", formats::QueryFileText(Sample()));
    // The link leads to a file that reads well by itself, as checked below, so being a link is the
    // only ground for refusing it.
    fs::create_symlink(dir / "good.slv", dir / "link.slv");
    EXPECT_EQ(formats::ReadQueryFile(dir / "link.slv").fault, QueryFault::kNotRegularFile);
    fs::create_directory(dir / "dir.slv");
    EXPECT_EQ(formats::ReadQueryFile(dir / "dir.slv").fault, QueryFault::kNotRegularFile);
    ASSERT_TRUE(formats::ReadQueryFile(dir / "good.slv").query);
    // A missing file is an exception and not a QueryFault: faults describe what was found at the
    // path.
    EXPECT_THROW(formats::ReadQueryFile(dir / "missing.slv"), std::system_error);
}

TEST(QueryFileTest, TimeNameThenFallbacksThatNeverLookLikeATime) {
    // The name is month, day, minute and second: 03, 21, 05, 09. The hour is left out, so the same
    // name comes up again an hour later.
    EXPECT_EQ(formats::TimeStampedName(kNow, ".SLV"), "03210905.SLV");
    EXPECT_EQ(formats::TimeStampedName(kNow, ".REP"), "03210905.REP");
    // Fallbacks keep the date and the 8.3 form, start with a letter after MMDD, differ from
    // each other and from those of the next second.
    std::set<std::string> seen;
    text::CivilTime next = kNow;
    next.second += 1;
    // Attempts 1 to 14 for two neighbouring seconds give 28 names, which must all differ.
    for (int attempt = 1; attempt <= 14; ++attempt) {
        for (const auto& time : {kNow, next}) {
            const std::string name = formats::TimeStampedName(time, ".REP", attempt);
            SCOPED_TRACE(name);
            // Eight characters, the dot and three for the extension.
            ASSERT_EQ(name.size(), 12u);
            EXPECT_EQ(name.substr(0, 4), "0321");
            // A name made from the time has a digit of the minute here, so a letter keeps the two
            // kinds apart.
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[4])));
            EXPECT_EQ(name.substr(8), ".REP");
            // insert reports false for a name already in the set, which makes this the check for
            // duplicates.
            EXPECT_TRUE(seen.insert(name).second);
        }
    }
    // The last second of the day still has fallbacks of its own.
    const std::string last = formats::TimeStampedName({1995, 12, 31, 23, 59, 59, 0}, ".SLV", 14);
    EXPECT_EQ(last.substr(0, 5), "1231Z");
}

TEST(QueryFileTest, NamesNeverCollideWithAWaitingFile) {
    // New files go into the door directory; the spool only holds a name that must be avoided.
    testing_support::TempDirectory door;
    testing_support::TempDirectory spool;
    const std::string first = formats::WriteQueryFile(door / "", Sample(), kNow);
    EXPECT_EQ(first, "03210905.SLV");
    // Same second, and the same minute and second an hour later: new names, nothing replaced.
    const std::string second = formats::WriteQueryFile(door / "", Sample(), kNow);
    // 15:05:09 yields the same eight digits as 14:05:09, so this write must fall back as well.
    text::CivilTime laterHour = kNow;
    laterHour.hour += 1;
    const std::string third = formats::WriteQueryFile(door / "", Sample(), laterHour);
    EXPECT_NE(second, first);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(platform::FindFiles(door / "", "*.SLV").size(), 3u);

    // A name is taken whatever its case, and also when a folder to avoid holds it.
    spool.Write("03210905.rep", "waiting");
    const fs::path avoid[] = {spool / ""};
    EXPECT_TRUE(formats::NameTaken("03210905.REP", spool / ""));
    // The door directory holds only .SLV files so far, so 03210905.REP is ruled out by the folder
    // to avoid alone.
    const std::string reply = formats::CreateUnderFreeName(door / "", kNow, ".REP", "reply", avoid);
    EXPECT_NE(reply, "03210905.REP");
    EXPECT_EQ(platform::ReadWholeFile(door / reply), "reply");
    EXPECT_EQ(platform::ReadWholeFile(spool / "03210905.rep"), "waiting");
}

TEST(QueryFileTest, TakenNamesAreListedOnceAndKeptCurrent) {
    testing_support::TempDirectory spool;
    spool.Write("03210905.REP", "waiting");
    // The folder's names are known from here on; later ones have to be reported through Add.
    formats::TakenNames taken(spool / "");
    std::set<std::string> names;
    // Many files in one second: each gets the next free name, none twice, none waiting.
    for (int i = 0; i < 2000; ++i) {
        // FreeName only proposes a name and does not reserve it. Without the Add below, the next
        // round would get the same name, since no file is created in this loop.
        const std::string name = taken.FreeName(kNow, ".REP");
        EXPECT_FALSE(taken.Contains(name));
        taken.Add(name);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 2000u);
    EXPECT_FALSE(names.contains("03210905.REP"));
    EXPECT_TRUE(taken.Contains("03210905.rep"));
    // The same names, in the same order, as one-off searches over the folder give.
    spool.Write(formats::FreeName(kNow, ".REP", spool / ""), "x");
    // Built after the write above, so it starts from two waiting files: the original name and the
    // first fallback.
    formats::TakenNames again(spool / "");
    EXPECT_EQ(again.FreeName(kNow, ".REP"), formats::FreeName(kNow, ".REP", spool / ""));
}

}  // namespace
