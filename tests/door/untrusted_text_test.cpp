// Text that comes from files (a record, the journal, a reply from another board, the caller's
// name from the drop file) reaches the caller's terminal and the sysop's console with every
// control byte in it shown as "?": none of the sequences a campaign found passing (title,
// clipboard, a query the terminal answers, window reports, the alternate screen, BEL) acts on
// either screen, and the door's own sequences and markup are all that is left.

#include <functional>
#include <string>

#include "door/records_fixture.h"
#include "platform/charset_port.h"
#include "platform/cp437.h"
#include "support/terminal_bytes.h"
#include "text/casing.h"

namespace {

// What the caller sees of the hostile text once it has passed the filter.
const std::string kShown = "A?]0;pwned?B?]52;c;cm0gLXJmIH4K?B?P$q\"p?\\B?[21tB?[?1049lB?[AB?B";

class UntrustedTextTest : public fakes::RecordsTest {
  protected:
    // The caller's character set, as CHARSET sets it.
    void Charset(platform::Charset charset) {
        static_cast<platform::CharsetPort&>(Door().Line()).SetCharset(charset);
    }
    // The local screen's characters, row after row.
    std::string ScreenText() {
        std::string cells;
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col)
                cells += static_cast<char>(Screen().At(row, col).character);
        }
        return cells;
    }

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
             Door().Session().userName = "MARY ANN SMITH";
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
    // A UTF-8 caller is shown the control bytes' pictures instead of "?" (ESC an arrow, BEL a
    // bullet): no control either way.
    const std::string pictures = platform::Cp437GlyphsToUtf8(hostile.substr(0, 30));
    for (const platform::Charset charset : {platform::Charset::kCp437, platform::Charset::kUtf8}) {
        Charset(charset);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(charset == platform::Charset::kUtf8 ? "UTF-8" : "CP437");
            machine.port.ClearSent();
            c.feature();
            const std::string& sent = Sent();
            const std::size_t foreign = fakes::ForeignControl(sent, std::string_view("\r\n\0", 3));
            EXPECT_EQ(foreign, std::string::npos)
                << "at " << foreign << ": " << sent.substr(foreign, 20);
            // Shown, as far as the field holds it (the query upper-cases the name).
            const std::string shown =
                charset == platform::Charset::kUtf8 ? pictures : kShown.substr(0, 30);
            EXPECT_NE(text::ToUpper(sent).find(text::ToUpper(shown)), std::string::npos) << sent;
            machine.console.Present();
            EXPECT_EQ(machine.console.Beeps(), 0);
        }
    }
}

// Byte for byte, in a record and in a reply file: a code page 437 caller sees "?" for each
// control byte as before, a UTF-8 caller its picture; the local screen shows "?" either way,
// and the door's own sequences and line ends around the text are untouched.
TEST_F(UntrustedTextTest, ControlBytesOfAFileAreQuestionMarksOrTheirPictures) {
    const std::string line =
        "a\x03"
        "b\x1b[2Jc\x10\x1f\x7f\x82";
    struct Case {
        platform::Charset charset;
        std::string sent;  // what the caller is sent of line
    };
    const Case cases[] = {
        {platform::Charset::kCp437, "a?b?[2Jc??\x7f\x82"},
        {platform::Charset::kUtf8,
         "a\xE2\x99\xA5"
         "b\xE2\x86\x90[2Jc\xE2\x96\xBA\xE2\x96\xBC\x7f\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Charset(c.charset);
        machine.port.ClearSent();
        formats::Store(salvia.Record().definition[0], line);
        Type(fakes::kPageKeys);
        salvia.ShowRecord();
        // The definition's line starts where the door puts it, after its colour.
        EXPECT_NE(Sent().find("\x1b[1;37;40m" + c.sent + " "), std::string::npos) << Sent();
        EXPECT_EQ(fakes::ForeignControl(Sent()), std::string::npos);

        machine.port.ClearSent();
        machine.directory.Write("A.REP", "From\r\nDate\r\nMARY ANN SMITH\r\n" + line + "\r\n");
        Type("\r\r");
        salvia.ShowReplies();
        EXPECT_NE(Sent().find(c.sent + std::string("\0\r\n", 3)), std::string::npos) << Sent();
        EXPECT_EQ(fakes::ForeignControl(Sent(), std::string_view("\r\n\0", 3)), std::string::npos);
        EXPECT_NE(ScreenText().find("a?b?[2Jc??\x7f\x82"), std::string::npos) << ScreenText();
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
