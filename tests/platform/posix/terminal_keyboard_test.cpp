// The keyboard on a real terminal: bytes typed at the far end of a pty come out as keys.

#include "platform/posix/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <termios.h>

#include "platform/posix/pty_pair.h"

namespace {

using platform::ExtendedKey;
using platform::posix::KeyDecoder;
using platform::posix::TerminalKeyboard;
using testing_pty::PtyPair;

// A pty in the raw mode the console puts its terminal in.
struct RawPty : PtyPair {
    RawPty() {
        termios settings{};
        tcgetattr(Slave(), &settings);
        cfmakeraw(&settings);
        tcsetattr(Slave(), TCSANOW, &settings);
    }
};

TEST(TerminalKeyboard, KeysAndSequences) {
    RawPty pty;
    TerminalKeyboard keys(pty.Slave(), KeyDecoder::Encoding::kUtf8);
    EXPECT_FALSE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), "");
    pty.Type("a\x1B[A\x7F");
    EXPECT_TRUE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), "a");
    EXPECT_EQ(keys.ReadKey(), ExtendedKey(platform::scan::kUp));
    EXPECT_EQ(keys.ReadKey(), "\b");
    EXPECT_EQ(keys.ReadKey(), "");
}

TEST(TerminalKeyboard, LoneEscapeIsSettledByReadKey) {
    RawPty pty;
    TerminalKeyboard keys(pty.Slave(), KeyDecoder::Encoding::kUtf8);
    pty.Type("\x1B");
    EXPECT_TRUE(keys.KeyWaiting());
    EXPECT_TRUE(keys.InputBuffered()) << "a wait must not block on a pending ESC";
    EXPECT_EQ(keys.ReadKey(), "\x1B");
    EXPECT_FALSE(keys.InputBuffered());
}

TEST(TerminalKeyboard, HungUpTerminalIsNoLongerPolled) {
    RawPty pty;
    TerminalKeyboard keys(pty.Slave(), KeyDecoder::Encoding::kUtf8);
    EXPECT_EQ(keys.PollDescriptor(), pty.Slave());
    pty.CloseMaster();
    EXPECT_EQ(keys.ReadKey(), "");
    EXPECT_EQ(keys.PollDescriptor(), -1);
}

}  // namespace
