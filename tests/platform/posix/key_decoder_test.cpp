// The sysop's keys: terminal bytes in, PC keys out.

#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace {

using platform::ExtendedKey;
using platform::posix::KeyDecoder;
namespace scan = platform::scan;

// Builds a one-character key from a code, which reads more easily than an escape for keys such as
// 27.
std::string Key(char c) {
    return std::string(1, c);
}

// One row of the table. The defaults let a row stop after its keys when it needs neither the
// timeout nor the 8-bit encoding.
struct Case {
    const char* name;
    // A std::string, so that a row can carry a NUL byte by giving its length.
    std::string bytes;
    std::vector<std::string> keys;
    bool settle = false;  // no further byte: the timeout passes
    KeyDecoder::Encoding encoding = KeyDecoder::Encoding::kUtf8;
};

TEST(KeyDecoder, Table) {
    // Some literals are split because a hex escape takes in all the hex digits that follow: "\x1B"
    // and "5" written together would be one escape. The picture row feeds U+263A, whose code page
    // 437 byte is 0x01; passing that byte on would look like a typed control code, so no key comes
    // out.
    const Case cases[] = {
        {"printable", "aZ ~", {"a", "Z", " ", "~"}},
        {"enter backspace tab", "\r\b\t", {"\r", "\b", "\t"}},
        {"DEL is backspace", "\x7F", {"\b"}},
        {"control codes as themselves", "\x03\x1A", {Key(3), Key(0x1A)}},
        {"NUL is dropped", std::string("\0a", 2), {"a"}},
        {"lone ESC waits", "\x1B", {}},
        {"lone ESC after the timeout", "\x1B", {Key(27)}, true},
        {"ESC ESC", "\x1B\x1B", {Key(27), Key(27)}, true},
        {"Alt-X and Alt-N", "\x1Bx\x1Bn", {ExtendedKey(scan::kAltX), ExtendedKey(scan::kAltN)}},
        {"Alt with shift", "\x1BX", {ExtendedKey(scan::kAltX)}},
        {"ESC then a digit",
         "\x1B"
         "5",
         {Key(27), "5"}},
        {"meta bit in 8-bit mode",
         "\xF8\xEE",
         {ExtendedKey(scan::kAltX), ExtendedKey(scan::kAltN)},
         false,
         KeyDecoder::Encoding::kEightBit},
        {"xterm F1-F4",
         "\x1BOP\x1BOQ\x1BOR\x1BOS",
         {ExtendedKey(scan::kF1), ExtendedKey(scan::kF2), ExtendedKey(scan::kF3),
          ExtendedKey(scan::kF4)}},
        {"VT220 F5-F10",
         "\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~",
         {ExtendedKey(scan::kF5), ExtendedKey(scan::kF6), ExtendedKey(scan::kF7),
          ExtendedKey(scan::kF8), ExtendedKey(scan::kF9), ExtendedKey(scan::kF10)}},
        {"rxvt F1", "\x1B[11~", {ExtendedKey(scan::kF1)}},
        {"Linux console F1 and F5",
         "\x1B[[A\x1B[[E",
         {ExtendedKey(scan::kF1), ExtendedKey(scan::kF5)}},
        {"arrows",
         "\x1B[A\x1B[B\x1B[C\x1B[D",
         {ExtendedKey(scan::kUp), ExtendedKey(scan::kDown), ExtendedKey(scan::kRight),
          ExtendedKey(scan::kLeft)}},
        {"application cursor keys",
         "\x1BOA\x1BOD",
         {ExtendedKey(scan::kUp), ExtendedKey(scan::kLeft)}},
        {"Home forms",
         "\x1B[H\x1BOH\x1B[1~\x1B[7~",
         {ExtendedKey(scan::kHome), ExtendedKey(scan::kHome), ExtendedKey(scan::kHome),
          ExtendedKey(scan::kHome)}},
        {"modifiers ignored",
         "\x1B[1;5A\x1B[15;2~\x1B[1;2P",
         {ExtendedKey(scan::kUp), ExtendedKey(scan::kF5), ExtendedKey(scan::kF1)}},
        {"unknown sequences dropped", "\x1B[2~\x1B[200~x\x1B[?1;2c", {"x"}},
        {"sequence broken by a control code", "\x1B[1\r", {"\r"}},
        {"unfinished CSI settles as typed", "\x1B[", {Key(27), "["}, true},
        {"UTF-8 to code page 437", "\xC3\xA9\xE2\x96\x91", {"\x82", "\xB0"}},
        {"UTF-8 without a code page 437 glyph", "\xE2\x82\xAC", {}},
        {"UTF-8 pictures are not control codes", "\xE2\x98\xBA", {}},
        {"broken UTF-8 dropped",
         "\xC3"
         "a",
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder per row, so that an unfinished sequence, as in the row where a lone ESC
        // waits, cannot run into the next one.
        KeyDecoder decoder(c.encoding);
        std::vector<std::string> keys = decoder.Feed(c.bytes);
        if (c.settle) {
            // One millisecond short of the limit must release nothing; the full time then gives up
            // the held bytes as keys.
            EXPECT_TRUE(decoder.Timeout(KeyDecoder::kEscapeTimeoutMs - 1).empty());
            for (std::string& key : decoder.Timeout(KeyDecoder::kEscapeTimeoutMs)) {
                // Appended after the keys from Feed, so the row lists both in the order they came
                // out.
                keys.push_back(std::move(key));
            }
            EXPECT_FALSE(decoder.Pending());
        }
        // The sizes must agree before the loop below indexes both vectors. A failed ASSERT also
        // ends the whole test, so later rows are not run.
        ASSERT_EQ(keys.size(), c.keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(keys[i], c.keys[i]) << i;
    }
}

// The bytes of F8, ESC [19~, arrive in three reads. The decoder must keep its state between calls
// to Feed and return the key only with the final ~.
TEST(KeyDecoder, SequenceSplitAcrossReads) {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed("\x1B").empty());
    // Pending tells the caller that bytes are being held and that the timeout matters.
    EXPECT_TRUE(decoder.Pending());
    EXPECT_TRUE(decoder.Feed("[1").empty());
    EXPECT_EQ(decoder.Feed("9~"), std::vector<std::string>{ExtendedKey(scan::kF8)});
    // Once the key is out nothing is held, so a later timeout has no stray ESC to release.
    EXPECT_FALSE(decoder.Pending());
}

}  // namespace
