/*
 * Drives the record display as an ANSI caller and as a plain one, and checks what both ends of the
 * session see. A view attached to the console copies the local screen at the waits, together with
 * the number of bytes sent by then. That number ties the two screens together: replaying just that
 * many bytes through a fresh terminal rebuilds what the caller saw at the same moment. Expected
 * pages are sparse row maps, so stray text in an unlisted row fails as surely as missing text. The
 * plain-text test compares the raw stream instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "door/records_fixture.h"
#include "platform/ansi_interpreter.h"

namespace {

using fakes::Caller;

// A view that keeps what both screens showed each time the door waited: the local screen's
// rows and how much had been sent to the caller by then.
class SnapshotView final : public platform::ConsoleView {
  public:
    struct Snapshot {
        std::vector<std::string> rows;  // rows 1-25, index 0 unused
        std::vector<std::string> attributes;
        std::size_t sentBytes;
    };

    explicit SnapshotView(const fakes::FakeSerialPort& port) : port_(port) {}

    void Show(const platform::ScreenModel& screen) override {
        // The one empty string in each list fills index 0, so after 25 pushes there are 26 entries
        // and screen row 23 is rows[23].
        Snapshot s{{""}, {""}, port_.Sent().size()};
        for (int row = 1; row <= 25; ++row) {
            s.rows.push_back(screen.RowText(row));
            s.attributes.push_back(screen.RowAttributes(row));
        }
        snapshots_.push_back(std::move(s));
    }

    void Clear() { snapshots_.clear(); }

    // The first snapshot whose row 23 holds text.
    const Snapshot* WaitingAt(std::string_view text) const {
        for (const Snapshot& s : snapshots_) {
            if (s.rows[23].find(text) != std::string::npos) return &s;
        }
        return nullptr;
    }

  private:
    const fakes::FakeSerialPort& port_;
    std::vector<Snapshot> snapshots_;
};

// The rows of a page that hold text, by row; every other row of 1 to 23 is blank.
using Page = std::map<int, std::string>;

// With a 20-character title the row is 29 + 20 + 30 = 79 columns wide and the title starts in
// column 30.
std::string TitleRow(std::string_view title) {
    return std::string(29, '\xCD') + std::string(title) + std::string(30, '\xCD');
}

// The 24 blanks put the prompt's own leading blank in column 25. The trailing blank of the prompt
// is left out, because rows are trimmed on the right before they are compared.
const std::string kPageOnePrompt = std::string(24, ' ') + " Press Any Key for Next Page";
const std::string kPageTwoPrompt = std::string(25, ' ') + " Press Any Key to Continue";

Page BlankPageOne() {
    return {{1, TitleRow(" Salvia    Page One ")},
            {2, "Illness:"},
            {3, "Definition :"},
            {16, "Body Parts Involved :"},
            {19, "Sex / Age of High Risk:"},
            {21, "Cause :"},
            {23, kPageOnePrompt}};
}

Page BlankPageTwo() {
    return {{1, TitleRow(" Salvia    Page Two ")},
            {2, "Illness :"},
            {3, "Symptoms :"},
            {14, "Prevention / Misc. :"},
            {23, kPageTwoPrompt}};
}

// A record whose every line says where it belongs.
formats::MedicalRecord NumberedRecord() {
    formats::MedicalRecord r = formats::MedicalRecord::Blank();
    formats::Store(r.illnessName, "INFLUENZA");
    const auto number = [](std::string_view field, std::size_t i) {
        // Indexes count from 0 and the texts from 1: definition[0] holds "DEF 1", which belongs on
        // row 4.
        return std::string(field) + " " + std::to_string(i + 1);
    };
    for (std::size_t i = 0; i < r.definition.size(); ++i)
        formats::Store(r.definition[i], number("DEF", i));
    for (std::size_t i = 0; i < r.bodyParts.size(); ++i)
        formats::Store(r.bodyParts[i], number("BODY", i));
    formats::Store(r.riskGroup, "RISK");
    for (std::size_t i = 0; i < r.symptoms.size(); ++i)
        formats::Store(r.symptoms[i], number("SYMPTOM", i));
    formats::Store(r.cause, "CAUSE");
    for (std::size_t i = 0; i < r.prevention.size(); ++i)
        formats::Store(r.prevention[i], number("PREV", i));
    return r;
}

Page NumberedPageOne() {
    Page page = BlankPageOne();
    page[2] = "Illness: INFLUENZA";
    for (int i = 1; i <= 12; ++i)
        page[3 + i] = "DEF " + std::to_string(i);
    page[17] = "BODY 1";
    page[18] = "BODY 2";
    page[20] = "RISK";
    page[22] = "CAUSE";
    return page;
}

Page NumberedPageTwo() {
    Page page = BlankPageTwo();
    page[2] = "Illness :INFLUENZA";  // this label has no blank of its own
    // Symptoms take rows 4 to 13 and prevention lines rows 15 to 22, so the last one stands
    // directly above the prompt on row 23.
    for (int i = 1; i <= 10; ++i)
        page[3 + i] = "SYMPTOM " + std::to_string(i);
    for (int i = 1; i <= 8; ++i)
        page[14 + i] = "PREV " + std::to_string(i);
    return page;
}

class RecordPagesTest : public fakes::RecordsTest {
  protected:
    RecordPagesTest() {
        // machine belongs to the base class, so it is already built when the members below are
        // initialized from it.
        machine.console.AddView(console);
        fakes::MakeCaller(app.Door(), Caller::kAnsiColour);
    }

    // Shows record with each page's key arriving a while after the page is drawn.
    void Show(const formats::MedicalRecord& record) {
        app.Record() = record;
        // WaitingAt returns the first match, so snapshots of an earlier record have to go or they
        // would be found in place of this one's.
        console.Clear();
        // The times are on the fake clock, 5 and 10 seconds from now: the first key turns page one
        // and the second arrives while page two waits.
        machine.port.ReceiveAt(machine.clock.SteadyMs() + 5'000, "x");
        machine.port.ReceiveAt(machine.clock.SteadyMs() + 10'000, "y");
        // A failed ASSERT in a helper returns from the helper only and the test goes on, so
        // callers still check their snapshots for null.
        ASSERT_FALSE(Ends([&] { app.ShowRecord(); }));
    }

    // The caller's screen after the first sentBytes bytes.
    std::vector<std::string> CallerRows(std::size_t sentBytes) const {
        // The terminal starts empty and replays from the first byte in Sent(), earlier pages
        // included. The offset fits only while nothing clears the sent bytes between the snapshot
        // and this call.
        platform::ScreenModel screen;
        platform::AnsiInterpreter terminal(screen);
        terminal.Write(std::string_view(Sent()).substr(0, sentBytes));
        std::vector<std::string> rows{""};
        for (int row = 1; row <= 25; ++row)
            rows.push_back(screen.RowText(row));
        return rows;
    }

    static void ExpectRows(const std::vector<std::string>& rows, const Page& page) {
        for (int row = 1; row <= 23; ++row) {
            SCOPED_TRACE(row);
            const auto it = page.find(row);
            // Only the screen's side is trimmed, so an expected text must not end in a blank. Rows
            // 24 and 25 are not compared.
            EXPECT_EQ(text::TrimRight(rows[static_cast<std::size_t>(row)]),
                      it == page.end() ? "" : it->second);
        }
    }

    SnapshotView console{machine.port};
    salvia::Salvia app{machine.Platform()};
};

TEST_F(RecordPagesTest, BothPagesOnBothScreensForABlankAndAFilledRecord) {
    struct Case {
        const char* name;
        formats::MedicalRecord record;
        Page one;
        Page two;
    };
    const Case cases[] = {
        {"a blank record keeps every label and row", formats::MedicalRecord::Blank(),
         BlankPageOne(), BlankPageTwo()},
        {"every line in its place", NumberedRecord(), NumberedPageOne(), NumberedPageTwo()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.record);
        // The two pages are told apart by their prompts. The page-one snapshot was taken before
        // page two was sent, so its byte count cuts the caller's stream at the end of page one.
        const SnapshotView::Snapshot* one = console.WaitingAt("Press Any Key for Next Page");
        const SnapshotView::Snapshot* two = console.WaitingAt("Press Any Key to Continue");
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        {
            SCOPED_TRACE("local, page one");
            ExpectRows(one->rows, c.one);
        }
        {
            SCOPED_TRACE("local, page two");
            ExpectRows(two->rows, c.two);
        }
        {
            SCOPED_TRACE("caller, page one");
            ExpectRows(CallerRows(one->sentBytes), c.one);
        }
        {
            SCOPED_TRACE("caller, page two");
            ExpectRows(CallerRows(two->sentBytes), c.two);
        }
    }
}

TEST_F(RecordPagesTest, ColoursOfThePage) {
    Show(NumberedRecord());
    const SnapshotView::Snapshot* one = console.WaitingAt("Press Any Key for Next Page");
    ASSERT_NE(one, nullptr);
    const auto attribute = [&](int row, int col) {
        // A row's attributes are two hex digits for each column, background first: column 30
        // starts at offset 58, and "4F" there is bright white on red.
        return one->attributes[static_cast<std::size_t>(row)].substr(
            static_cast<std::size_t>(col - 1) * 2, 2);
    };
    EXPECT_EQ(attribute(1, 1), "0F");   // the line, bright white
    EXPECT_EQ(attribute(1, 30), "4F");  // the title, bright white on red
    EXPECT_EQ(attribute(2, 1), "0B");   // labels light cyan
    // "Illness: " is nine characters long, so the name begins in column 10.
    EXPECT_EQ(attribute(2, 10), "0C");  // the name light red
    EXPECT_EQ(attribute(4, 1), "0F");   // lines bright white
    EXPECT_EQ(attribute(23, 25), "4F");
}

TEST_F(RecordPagesTest, AnyKeyOrTheTimeOutTurnsThePageAndNothingIsEchoed) {
    // An arrow or PgDn is one key: each of the two pages takes one whole sequence.
    for (const std::string keys : {"qq", "\r\r", "  ", "\x1b[B\x1b[6~", "\x1bOC\x1b[A"}) {
        SCOPED_TRACE(keys);
        machine.port.ClearSent();
        const std::int64_t start = machine.clock.SteadyMs();
        Type(keys);
        ASSERT_FALSE(Ends([&] { app.ShowRecord(); }));
        // Two seconds on the fake clock is far below one page's time-out, so this fails if either
        // page did not take its key.
        EXPECT_LT(machine.clock.SteadyMs() - start, 2'000);
        // The last "to Continue" is page two's prompt from this round, so what follows it is what
        // was sent once the second key was due.
        const std::string afterPrompt = Sent().substr(Sent().rfind("to Continue"));
        EXPECT_EQ(afterPrompt.find('q'), std::string::npos);
    }
    const std::int64_t start = machine.clock.SteadyMs();
    ASSERT_FALSE(Ends([&] { app.ShowRecord(); }));
    // Each page waits out its own 180 seconds, 360,000 ms together. A key left over from the loop
    // above would turn a page early and cut this short.
    EXPECT_GE(machine.clock.SteadyMs() - start, 2 * 180'000);
    // Page two has the "I" of its Illness label in this cell, so a blank shows that the page is
    // gone.
    EXPECT_EQ(Screen().At(2, 1).character, ' ');  // it returns with the screen cleared
}

TEST_F(RecordPagesTest, WithoutAnsiTheCallerGetsTheSameRowsAsPlainText) {
    // Replaces the ANSI caller that the constructor set up.
    fakes::MakeCaller(app.Door(), Caller::kPlain);
    machine.port.ClearSent();
    app.Record() = formats::MedicalRecord::Blank();
    Type(fakes::kPageKeys);
    ASSERT_FALSE(Ends([&] { app.ShowRecord(); }));
    // Each page follows a form feed: the title line, 21 rows, then the prompt on the 23rd.
    const std::string& sent = Sent();
    const auto pageOne = sent.find('\f');
    const auto pageTwo = sent.find('\f', pageOne + 1);
    // This covers a missing first form feed too: npos + 1 wraps to 0, and the second search then
    // finds nothing either.
    ASSERT_NE(pageTwo, std::string::npos);
    const std::string one = sent.substr(pageOne + 1, pageTwo - pageOne - 1);
    const std::string line(79, '\xCD');
    const std::string blank(80, ' ');
    // Here the title follows all 79 line characters, where the ANSI page has it in their midst.
    // Blank fields go out at full width, 50 for the name and 80 for the other lines.
    std::string expected = line + " Salvia    Page One \r\n" + "Illness: " + std::string(50, ' ') +
                           "\r\nDefinition :\r\n";
    for (int i = 0; i < 12; ++i)
        expected += blank + "\r\n";
    expected += "Body Parts Involved :\r\n" + blank + "\r\n" + blank + "\r\n";
    expected += "Sex / Age of High Risk:\r\n" + blank + "\r\nCause :\r\n" + blank + "\r\n";
    // The key ends the input on row 23: one more line end lets a 24-line screen scroll.
    expected += " Press Any Key for Next Page \r\n\r\n";
    EXPECT_EQ(one, expected);
    // Page two has as many line ends as page one: 22 for rows 1 to 22 and two after the prompt.
    // Another line sent after the page would raise the count.
    EXPECT_EQ(std::count(sent.begin() + static_cast<long>(pageTwo), sent.end(), '\n'), 24);
}

}  // namespace
