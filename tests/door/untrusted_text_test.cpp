// Text that comes from files (a record, the journal, a reply from another board, the caller's
// name from the drop file) reaches the caller's terminal and the sysop's console with every
// control byte in it shown as "?": none of the sequences a campaign found passing (title,
// clipboard, a query the terminal answers, window reports, the alternate screen, BEL) acts on
// either screen, and the door's own sequences and markup are all that is left.

#include <functional>
#include <string>

#include "door/records_fixture.h"
#include "support/terminal_bytes.h"
#include "text/casing.h"

namespace {

// What the caller sees of the hostile text once it has passed the filter.
const std::string kShown = "A?]0;pwned?B?]52;c;cm0gLXJmIH4K?B?P$q\"p?\\B?[21tB?[?1049lB?[AB?B";

class UntrustedTextTest : public fakes::RecordsTest {
  protected:
    const std::string hostile = fakes::HostileText();
};

TEST_F(UntrustedTextTest, NoControlByteFromAFileReachesEitherScreen) {
    struct Case {
        const char* name;
        std::function<void()> feature;
    };
    const Case cases[] = {
        {"a record's name and definition",
         [&] {
             formats::Store(salvia.Record().illnessName, hostile.substr(0, 50));
             formats::Store(salvia.Record().definition[0], hostile);
             Type(fakes::kPageKeys);
             salvia.ShowRecord();
         }},
        {"a journal title in the index, an article's line",
         [&] {
             machine.directory.Write("slv.jnl",
                                     "@" + hostile + "\r\n@FLU\r\n" + hostile + "\r\n!\r\n");
             Type("1Q");
             salvia.ShowJournal();
             Type("2flu\r\r");
             salvia.ShowJournal();
         }},
        {"a reply from another board",
         [&] {
             machine.directory.Write("A.REP",
                                     "From\r\nDate\r\nMARY ANN SMITH\r\n" + hostile + "\r\n");
             Type("\r\r");
             salvia.ShowReplies();
         }},
        {"the caller's name from the drop file, in a network query",
         [&] {
             Door().Session().userName = hostile;
             machine.directory.Write("MAIL.CFG", "Net\r\n2\r\n250\r\n1\r\n0\r\n");
             Type("fever\r\r");
             salvia.NetworkQuery();
         }},
        {"the board's name in the farewell",
         [&] {
             Door().Session().bbsName = hostile;
             EXPECT_TRUE(Ends([&] { Door().EndSession("Y"); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        c.feature();
        const std::string& sent = Sent();
        const std::size_t foreign = fakes::ForeignControl(sent, std::string_view("\r\n\0", 3));
        EXPECT_EQ(foreign, std::string::npos)
            << "at " << foreign << ": " << sent.substr(foreign, 20);
        // Shown, as far as the field holds it (the query upper-cases the name).
        EXPECT_NE(text::ToUpper(sent).find(text::ToUpper(kShown.substr(0, 30))), std::string::npos);
        machine.console.Present();
        EXPECT_EQ(machine.console.Beeps(), 0);
    }
}

// The filter runs before the markup is read: a record's own markup still colours it.
TEST_F(UntrustedTextTest, MarkupInARecordStillColours) {
    formats::Store(salvia.Record().definition[0], "a ^warning^\x1b[5m here");
    Type(fakes::kPageKeys);
    salvia.ShowRecord();
    EXPECT_NE(Sent().find("\x1b[1;31;40mwarning\x1b[0m\x1b[1;37;40m?[5m here"), std::string::npos);
}

}  // namespace
