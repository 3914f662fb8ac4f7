// The attachable console's protocol: frames cut from any split of the stream, the screen
// carried whole or as the cells that changed, and everything malformed refused.

#include "platform/console_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace protocol = platform::console_protocol;
using platform::ScreenModel;
using protocol::ScreenFrame;

// Every message of a stream fed in pieces of the given size.
std::vector<protocol::Message> Messages(const std::string& stream, std::size_t piece) {
    // Next is called until it has nothing more, because one piece may complete several frames. An
    // unfinished frame stays in the reader until later pieces bring the rest.
    protocol::FrameReader reader;
    std::vector<protocol::Message> out;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        reader.Feed(std::string_view(stream).substr(at, piece));
        while (auto message = reader.Next())
            out.push_back(*message);
    }
    EXPECT_FALSE(reader.Broken());
    // Bytes left over at the end of a complete stream would mean that a frame's length was
    // misread.
    EXPECT_EQ(reader.Pending(), 0u);
    return out;
}

// A screen on which the things a frame carries differ from a blank one: coloured text with a
// control code drawn as a glyph, the very last cell, and a hidden cursor.
ScreenFrame Painted() {
    ScreenModel screen;
    screen.SetAttribute(0x1E);
    screen.MoveCursor(3, 10);
    for (char c : std::string("Hello \x01 world"))
        screen.PutChar(static_cast<std::uint8_t>(c));
    screen.Set(25, 80, {0xDB, 0x8C});
    screen.SetCursorVisible(false);
    return ScreenFrame::Of(screen);
}

TEST(ConsoleProtocol, AConnectionsOpeningSurvivesAnySplit) {
    platform::NodeStatus status{.node = 3,
                                .caller = "MARY ANN SMITH",
                                .minutesOn = 12,
                                .minutesLeft = 48,
                                .activity = "Main menu",
                                .notice = ""};
    const ScreenFrame frame = Painted();
    const std::string stream = protocol::EncodeHello(3) + protocol::EncodeStatus(status) +
                               protocol::EncodeSnapshot(frame) + protocol::EncodeBell();
    // Pieces of one byte split every header, pieces of seven cut the frames at shifting places,
    // and the whole stream brings all four frames in a single feed.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        SCOPED_TRACE(piece);
        const auto messages = Messages(stream, piece);
        ASSERT_EQ(messages.size(), 4u);
        const auto hello = protocol::DecodeHello(messages[0].payload);
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->version, protocol::kVersion);
        EXPECT_EQ(hello->rows, 25);
        EXPECT_EQ(hello->columns, 80);
        EXPECT_EQ(hello->node, 3);
        EXPECT_EQ(protocol::DecodeStatus(messages[1].payload), status);
        // Starts as a default frame, so whatever matches afterwards came from the snapshot.
        ScreenFrame shown;
        ASSERT_TRUE(protocol::ApplySnapshot(messages[2].payload, shown));
        EXPECT_EQ(shown, frame);
        EXPECT_EQ(messages[3].type, 'B');
        EXPECT_EQ(messages[3].payload, "");
    }
}

TEST(ConsoleProtocol, UpdatesCarryOnlyWhatChangedAndRebuildTheScreen) {
    struct Case {
        const char* name;
        void (*change)(ScreenModel&);
        std::size_t longest;  // the most the frame may take
    };
    // A frame has a 3-byte header and 3 bytes for the cursor. Each run of cells adds 3 bytes, for
    // row, column and count, and 2 bytes per cell. One changed cell therefore takes 3 + 3 + 3 + 2
    // = 11.
    const Case cases[] = {
        {"nothing", [](ScreenModel&) {}, 0},
        {"the cursor alone", [](ScreenModel& s) { s.MoveCursor(10, 20); }, 6},
        {"one key's echo",
         [](ScreenModel& s) {
             s.Set(3, 30, {'x', 0x4F});
         },
         11},
        {"two cells with one between them, in one run",
         [](ScreenModel& s) {
             // Column 2 is unchanged but goes along: one run of three cells takes 3 + 6 = 9 bytes,
             // while two runs of one cell would take 5 + 5 = 10.
             s.Set(5, 1, {'a', 7});
             s.Set(5, 3, {'b', 7});
         },
         15},
        {"the status rows",
         [](ScreenModel& s) {
             // A full row is one run of 3 + 160 bytes, so the two rows come to 332 with header and
             // cursor.
             s.ClearRow(24, 0x70);
             s.ClearRow(25, 0x70);
         },
         340},
        {"a whole new screen: a snapshot instead",
         [](ScreenModel& s) {
             // Sent as runs, 25 rows would take 6 + 25 * 163 = 4081 bytes. The snapshot needs
             // 4006, since its cells follow one another without row, column or count.
             for (int row = 1; row <= 25; ++row)
                 s.ClearRow(row, 0x1F);
         },
         protocol::kHeaderSize + 3 + 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel screen;
        const ScreenFrame before = ScreenFrame::Of(screen);
        c.change(screen);
        const ScreenFrame after = ScreenFrame::Of(screen);
        const std::string update = protocol::EncodeUpdate(before, after);
        EXPECT_LE(update.size(), c.longest);
        // No frame at all is right only when the two screens are equal, cursor included.
        if (update.empty()) {
            EXPECT_EQ(before, after);
            continue;
        }
        const auto messages = Messages(update, update.size());
        ASSERT_EQ(messages.size(), 1u);
        // An update is relative, so it has to be applied to the screen it was made from; a
        // snapshot would do on any.
        ScreenFrame shown = before;
        const bool applied = messages[0].type == 'S'
                                 ? protocol::ApplySnapshot(messages[0].payload, shown)
                                 : protocol::ApplyUpdate(messages[0].payload, shown);
        ASSERT_TRUE(applied);
        EXPECT_EQ(shown, after);
    }
}

TEST(ConsoleProtocol, AFrameShownOnAModelIsTheDoorsScreen) {
    const ScreenFrame frame = Painted();
    ScreenModel viewer;
    // Goes from frame to model and back to a frame, so anything ShowOn left out would show as a
    // difference.
    frame.ShowOn(viewer);
    EXPECT_EQ(ScreenFrame::Of(viewer), frame);
    // Offset 9 is column 10, where the painted text begins, and its 13 characters include the
    // control code unchanged.
    EXPECT_EQ(viewer.RowText(3).substr(9, 13), "Hello \x01 world");
}

TEST(ConsoleProtocol, MalformedMessagesAreRefusedAndLeaveTheScreenAlone) {
    const ScreenFrame frame = Painted();
    // The Apply functions take the payload alone, so the header is cut off here.
    const std::string snapshot = protocol::EncodeSnapshot(frame).substr(protocol::kHeaderSize);
    struct Case {
        const char* name;
        std::string payload;
    };
    // The first three bytes are the cursor's row, column and visibility, then comes a run with
    // row, column and count. In "a run cut short" the count of 3 promises six bytes and two
    // follow; 0x1A is 26, one row too many. Lengths are given because a payload may hold a NUL.
    const Case updates[] = {
        {"no cursor", ""},
        {"a cursor off the screen", std::string("\x1a\x01\x01", 3)},
        {"a run past column 80", std::string("\x01\x01\x01\x01\x4f\x02", 6) + "ab"},
        {"a run cut short", std::string("\x01\x01\x01\x01\x01\x03", 6) + "ab"},
        {"a run of nothing", std::string("\x01\x01\x01\x01\x01\x00", 6)},
        {"row 26", std::string("\x01\x01\x01\x1a\x01\x01", 6) + "ab"},
    };
    for (const Case& c : updates) {
        SCOPED_TRACE(c.name);
        ScreenFrame shown = frame;
        EXPECT_FALSE(protocol::ApplyUpdate(c.payload, shown));
        // A refused message must not have been applied in part: the cursor comes first in the
        // payload and may be valid when the run after it is not.
        EXPECT_EQ(shown, frame);
    }
    ScreenFrame shown = frame;
    // A snapshot has one exact size, so a byte less and a byte more are both refused.
    EXPECT_FALSE(protocol::ApplySnapshot(snapshot.substr(0, snapshot.size() - 1), shown));
    EXPECT_FALSE(protocol::ApplySnapshot(snapshot + "x", shown));
    EXPECT_EQ(shown, frame);
    EXPECT_FALSE(protocol::DecodeHello("SLVX\x01\x00\x19\x50\x01\x00"));
    // The seventh byte announces a text of 9 bytes, but the 5 of "short" are all that follow.
    EXPECT_FALSE(protocol::DecodeStatus(std::string("\x01\x00\x00\x00\x00\x00\x09", 7) + "short"));
    // A key is one byte or, for an extended key, two beginning with NUL. Nothing and three bytes
    // are refused here, and the encoder gives no frame for three.
    EXPECT_FALSE(protocol::DecodeKey(""));
    EXPECT_FALSE(protocol::DecodeKey("abc"));
    EXPECT_EQ(protocol::EncodeKey("abc"), "");
}

TEST(ConsoleProtocol, AnOversizedFrameBreaksTheStreamAndUnknownTypesAreSkipped) {
    protocol::FrameReader reader;
    // A header is the type followed by the payload's length, low byte first: Z, 2, 0, then "xy".
    // The length is what lets the reader step over a type it does not know and find the key behind
    // it.
    reader.Feed(std::string("Z\x02\x00xy", 5) + protocol::EncodeKey(std::string("\0\x48", 2)));
    auto unknown = reader.Next();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->type, 'Z');  // a later version's message: the receiver passes it by
    auto key = reader.Next();
    ASSERT_TRUE(key);
    EXPECT_EQ(protocol::DecodeKey(key->payload), std::string("\0\x48", 2));

    // The length 0xFFFF is more than a frame may have, so the stream breaks on the header alone,
    // before any payload arrives.
    reader.Feed(std::string("K\xff\xff", 3));
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.Broken());
    // Once the stream is broken, nobody can tell where the next frame begins, so even a
    // well-formed one is no longer read.
    reader.Feed(protocol::EncodeKey("a"));
    EXPECT_FALSE(reader.Next());
}

TEST(ConsoleProtocol, LongTextsAreCutToWhatAFieldHolds) {
    // The node travels in 16 bits: 70000 is held at 65535, where plain truncation would give 4464.
    // A text has a one-byte length, so 255 of the 300 letters remain.
    platform::NodeStatus status{.node = 70000, .caller = std::string(300, 'N')};
    const auto messages = Messages(protocol::EncodeStatus(status), 64);
    ASSERT_EQ(messages.size(), 1u);
    const auto decoded = protocol::DecodeStatus(messages[0].payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->node, 0xFFFF);
    EXPECT_EQ(decoded->caller, std::string(255, 'N'));
}

}  // namespace
