#include "text/escape_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Where a terminal stands after each text: inside a sequence or outside every one.
TEST(EscapeState, TellsWhetherTheBytesEndInsideASequence) {
    struct Case {
        std::string bytes;
        bool inside;
    };
    const Case cases[] = {
        {"plain text \xDB\xB2", false},
        {"\x1b", true},
        {"\x1b[", true},
        {"\x1b[0;1;3", true},
        {"\x1b[0;1;33m", false},
        {"\x1b[?25", true},
        {"\x1b[?25h", false},
        {"\x1b[1 q", false},        // an intermediate byte, then the final
        {"\x1b[12\r\n", true},      // a C0 control inside is carried out, no end
        {"\x1b[12\x18", false},     // CAN cancels
        {"\x1b[12\x1a", false},     // so does SUB
        {"\x1b[12\x1b", true},      // ESC starts a new one
        {"\x1b[12\x1b[3", true},    //
        {"\x1b[12\x1b[3H", false},  //
        {"\x1b"
         "7",
         false},                        // save cursor: ESC and one byte
        {"\x1b(", true},                // ESC with an intermediate waits for its final
        {"\x1b(B", false},              //
        {"\x1b]0;title", true},         // OSC runs to BEL or ST
        {"\x1b]0;title\x07", false},    //
        {"\x1b]0;title\x1b", true},     //
        {"\x1b]0;title\x1b\\", false},  //
        {"\x1bP$q\"p\x1b\\", false},    // DCS
        {"\x1b]0;t\x1bZ", false},       // ESC in a string ends it and begins ESC Z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        text::EscapeState state;
        state.Feed(c.bytes);
        EXPECT_EQ(state.Inside(), c.inside);
    }
}

}  // namespace
