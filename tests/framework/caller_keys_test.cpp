/*
 * Feeds raw terminal bytes to CallerKeyDecoder and checks which keys come out, when a held ESC is
 * released and which PC scan code a function key has. Times are passed in as plain milliseconds,
 * so no test waits on a clock. Decode collects keys from both Feed and Settle, since either may
 * return one, and Describe turns them into text for comparison. The timing test calls the decoder
 * directly because each of its bytes needs its own time.
 */
#include "framework/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using portico::CallerKey;
using portico::CallerKeyDecoder;
using portico::FunctionKey;
using portico::kLoneEscapeMs;
using Keys = std::vector<CallerKey>;

// The cast keeps bytes of 128 and over positive where char is signed: '\x9b' becomes 155, not
// -101.
CallerKey Char(char c) {
    return CallerKey::Character(static_cast<unsigned char>(c));
}
CallerKey Fn(FunctionKey key) {
    return CallerKey::Function(key);
}

// The keys of bytes that arrive together at time 0, then what the line's silence settles.
Keys Decode(CallerKeyDecoder& decoder, const std::string& bytes, std::int64_t at = 0) {
    Keys keys;
    const auto take = [&](std::optional<CallerKey> key) {
        if (key) keys.push_back(*key);
    };
    for (const char c : bytes) {
        // A byte can leave earlier ones to be replayed, and Settle returns at most one key a call,
        // so they are drained before the next byte goes in.
        while (decoder.Replaying())
            take(decoder.Settle(at));
        take(decoder.Feed(static_cast<unsigned char>(c), at));
    }
    // More than one key may still be held at the end, each needing its own call; take skips the
    // empty results.
    for (int i = 0; i < 3; ++i)
        take(decoder.Settle(at + kLoneEscapeMs));
    return keys;
}

std::string Describe(const Keys& keys) {
    std::string out;
    for (const CallerKey& k : keys) {
        // The prefix keeps a function key apart from a character of the same number, and numbers
        // make control bytes readable in a failure: Char('\r') gives "c13 ".
        out += k.IsFunction() ? "F" + std::to_string(static_cast<int>(k.function))
                              : "c" + std::to_string(k.character);
        out += ' ';
    }
    return out;
}

TEST(CallerKeyDecoder, SequencesBecomeKeysAndEverythingElseStaysACharacter) {
    struct Case {
        const char* name;
        std::string bytes;
        Keys expected;
    };
    // In "\x1b[1\rk" the \r abandons the open sequence, so ESC, [ and 1 yield no key while Enter
    // and k do. In "\x1bq" no sequence was opened, so ESC comes out as a key before q.
    const Case cases[] = {
        {"plain text", "ab\r", {Char('a'), Char('b'), Char('\r')}},
        {"CSI arrows",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {Fn(FunctionKey::kUp), Fn(FunctionKey::kDown), Fn(FunctionKey::kRight),
          Fn(FunctionKey::kLeft)}},
        {"SS3 arrows (application mode)",
         "\x1bOA\x1bOD",
         {Fn(FunctionKey::kUp), Fn(FunctionKey::kLeft)}},
        {"modified arrow", "\x1b[1;5D", {Fn(FunctionKey::kLeft)}},
        {"Home and End both ways",
         "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH",
         {Fn(FunctionKey::kHome), Fn(FunctionKey::kEnd), Fn(FunctionKey::kHome),
          Fn(FunctionKey::kEnd), Fn(FunctionKey::kHome)}},
        {"VT220 keys",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {Fn(FunctionKey::kInsert), Fn(FunctionKey::kDelete), Fn(FunctionKey::kPageUp),
          Fn(FunctionKey::kPageDown)}},
        {"F-keys",
         "\x1bOP\x1b[15~\x1b[21~\x1b[24~\x1bO2S",
         {Fn(FunctionKey::kF1), Fn(FunctionKey::kF5), Fn(FunctionKey::kF10), Fn(FunctionKey::kF12),
          Fn(FunctionKey::kF4)}},
        {"unknown sequences are one key each",
         "\x1b[99~\x1b[?1;2cx",
         {Fn(FunctionKey::kOther), Fn(FunctionKey::kOther), Char('x')}},
        {"a long parameter run is still one key",
         "\x1b[" + std::string(300, '9') + "~z",
         {Fn(FunctionKey::kOther), Char('z')}},
        {"a lone ESC is the Escape key", "\x1b", {Char('\x1b')}},
        {"ESC ESC [ A", "\x1b\x1b[A", {Char('\x1b'), Fn(FunctionKey::kUp)}},
        {"ESC then a letter keeps the letter", "\x1bq", {Char('\x1b'), Char('q')}},
        {"ESC then Enter keeps the Enter", "\x1b\r", {Char('\x1b'), Char('\r')}},
        {"Enter inside a sequence ends it and counts", "\x1b[1\rk", {Char('\r'), Char('k')}},
        {"DEL inside a sequence ends it and counts", "\x1b[\x7f", {Char('\x7f')}},
        {"ESC inside a sequence starts another", "\x1b[1\x1b[B", {Fn(FunctionKey::kDown)}},
        {"an unfinished sequence is dropped", "a\x1b[12", {Char('a')}},
        {"bytes of 128 and over are characters", "\x9b\xff", {Char('\x9b'), Char('\xff')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh decoder for each case, so bytes held by one cannot change the next.
        CallerKeyDecoder decoder;
        const Keys keys = Decode(decoder, c.bytes);
        EXPECT_EQ(Describe(keys), Describe(c.expected));
        EXPECT_FALSE(decoder.DeadlineMs()) << "the decoder still holds bytes";
    }
}

// An ESC is settled only by the line's silence, measured from the last byte: a sequence whose
// bytes trickle in at a slow line speed is one key, and an ESC that waited while the line had
// more bytes is no lone ESC.
TEST(CallerKeyDecoder, LoneEscapeIsDecidedByTheTimeSinceTheLastByte) {
    CallerKeyDecoder decoder;
    EXPECT_FALSE(decoder.Feed(0x1b, 1000));
    ASSERT_TRUE(decoder.DeadlineMs());
    EXPECT_EQ(*decoder.DeadlineMs(), 1000 + kLoneEscapeMs);
    EXPECT_FALSE(decoder.Settle(1000 + kLoneEscapeMs - 1));
    EXPECT_FALSE(decoder.Feed('[', 1033));  // 300 bps: 33 ms a byte
    // This is 32 ms past the first deadline, yet nothing is settled: the [ at 1033 restarted the
    // wait.
    EXPECT_FALSE(decoder.Settle(1033 + kLoneEscapeMs - 1));
    EXPECT_FALSE(decoder.Feed('1', 1066));
    EXPECT_EQ(decoder.Feed('~', 1099), Fn(FunctionKey::kHome));

    EXPECT_FALSE(decoder.Feed(0x1b, 2000));
    // The wait is over at the deadline itself, and the ESC then leaves the decoder, so the [ that
    // follows cannot join it.
    EXPECT_EQ(decoder.Settle(2000 + kLoneEscapeMs), Char('\x1b'));
    EXPECT_EQ(decoder.Feed('[', 2500), Char('['));  // typed by hand, long after
    EXPECT_FALSE(decoder.DeadlineMs());
}

TEST(CallerKeyDecoder, ScanCodesAreThoseOfThePcKeyboard) {
    EXPECT_EQ(portico::ScanCode(FunctionKey::kUp), 0x48);
    EXPECT_EQ(portico::ScanCode(FunctionKey::kLeft), 0x4b);
    EXPECT_EQ(portico::ScanCode(FunctionKey::kPageDown), 0x51);
    EXPECT_EQ(portico::ScanCode(FunctionKey::kF1), 0x3b);
    EXPECT_EQ(portico::ScanCode(FunctionKey::kF10), 0x44);
    EXPECT_EQ(portico::ScanCode(FunctionKey::kF12), 0x86);
    // A key the decoder could not name has no scan code, which 0 stands for.
    EXPECT_EQ(portico::ScanCode(FunctionKey::kOther), 0);
}

}  // namespace
