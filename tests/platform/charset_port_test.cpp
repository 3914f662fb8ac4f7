// The character-set layer on a scripted line: CP437 out as UTF-8, UTF-8 typed back as CP437.

#include "platform/charset_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/fake_serial_port.h"

namespace {

using platform::Charset;
using platform::CharsetPort;

struct Line {
    fakes::FakeClock clock;
    fakes::FakeSerialPort line{clock};
    CharsetPort port{line, Charset::kUtf8};

    Line() { port.OpenPort({}); }
    std::string Read() {
        std::string out;
        while (port.DataWaiting())
            out += static_cast<char>(port.ReadChar());
        return out;
    }
};

TEST(CharsetPort, Cp437GoesOutAsItsGlyphsControlsStayControls) {
    Line l;
    // A box corner, a full block, e acute, a no-break space at 0xFF; ESC, CR LF, DEL, NUL.
    l.port.SendString(std::string("\xC9\xDB\x82\xFF\x1b[1;37m\r\n\x7f\0A", 16));
    EXPECT_EQ(l.line.Sent(), std::string("\xE2\x95\x94\xE2\x96\x88\xC3\xA9\xC2\xA0"
                                         "\x1b[1;37m\r\n\x7f\0A",
                                         22));
}

// The line's form of every byte: itself below 0x80, its glyph's UTF-8 above; and a character
// at every offset of a run of ASCII (a run is looked at eight bytes at a time), both ways.
TEST(CharsetPort, EveryByteAndEveryPlaceInARun) {
    Line l;
    for (int byte = 0; byte < 256; ++byte) {
        std::string glyph;
        if (byte < 0x80) {
            glyph = std::string(1, static_cast<char>(byte));
        } else {
            platform::AppendUtf8(glyph, platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
        }
        l.line.ClearSent();
        l.port.SendString(std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(l.line.Sent(), glyph) << "byte " << byte;
    }
    for (std::size_t at = 0; at <= 17; ++at) {
        SCOPED_TRACE(at);
        const std::string before(at, 'a');
        const std::string after(17 - at, 'b');
        l.line.ClearSent();
        l.port.SendString(before + "\xDB\xB0" + after);
        EXPECT_EQ(l.line.Sent(), before + "\xE2\x96\x88\xE2\x96\x91" + after);
        l.line.Receive(before + "\xE2\x96\x88\xE2\x96\x91" + after);
        EXPECT_EQ(l.Read(), before + "\xDB\xB0" + after);
    }
}

// A CP437 byte may go as three of UTF-8: a sender's block is a third of the line's.
TEST(CharsetPort, TheOutputBlockLeavesRoomForTheUtf8) {
    Line l;
    l.line.SetLineSpeed(115200);  // 576 bytes in 50 ms
    EXPECT_EQ(l.port.OutputBlock(), 192u);
    l.port.SetCharset(Charset::kCp437);
    EXPECT_EQ(l.port.OutputBlock(), 576u);
}

TEST(CharsetPort, TypedUtf8ComesBackAsCp437) {
    struct Case {
        const char* name;
        std::string typed;
        std::string read;
    };
    const Case cases[] = {
        {"ASCII as it is", "cough\r\x7f", "cough\r\x7f"},
        {"letters code page 437 has", "\xC3\xA9\xC3\x91\xCE\x98", "\x82\xA5\xE9"},
        {"a box-drawing character", "\xE2\x95\x94", "\xC9"},
        {"no CP437 form: ?",
         "\xE2\x82\xAC"
         "x",
         "?x"},
        {"a PC picture of a control code is not that control", "\xE2\x98\xBA\xE2\x8C\x82", "??"},
        {"a stray continuation byte",
         "\x80"
         "a",
         "?a"},
        {"an overlong slash", "\xC0\xAF", "??"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "?"},
        {"a surrogate", "\xED\xA0\x80", "?"},
        {"a character cut short by a letter",
         "\xC3"
         "a",
         "?a"},
        {"four bytes, beyond the BMP", "\xF0\x9F\x98\x80!", "?!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line l;
        l.line.Receive(c.typed);
        EXPECT_EQ(l.Read(), c.read);
    }
}

TEST(CharsetPort, ACharacterSplitAcrossReads) {
    Line l;
    l.line.ReceiveAt(0, "a\xE2\x95");
    l.line.ReceiveAt(10, "\x94");
    EXPECT_EQ(l.Read(), "a");
    EXPECT_FALSE(l.port.InputBuffered()) << "half a character is nothing to wait for";
    l.clock.Advance(10);
    EXPECT_EQ(l.Read(), "\xC9");
}

TEST(CharsetPort, Cp437PassesEveryByteBothWays) {
    Line l;
    l.port.SetCharset(Charset::kCp437);
    l.port.SendString("\xDB\xFF");
    l.line.Receive("\xC3\xA9");
    EXPECT_EQ(l.line.Sent(), "\xDB\xFF");
    EXPECT_EQ(l.Read(), "\xC3\xA9");
}

}  // namespace
