/*
 * Checks the console by writing to string streams and comparing the complete output, once with
 * escape sequences and once plain, so a stray sequence in a log fails too.
 */
#include "netproc/console.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
using tansy::Colour;
using tansy::ConsoleMode;

TEST(ConsoleTest, ColoursAndClearsOnlyOnATerminal) {
    std::ostringstream terminal;
    tansy::StreamConsole ansi(terminal, ConsoleMode::kAnsi);
    ansi.ClearScreen();
    ansi.Line("Banner", {8, 7});
    // 28 is 16 + 8 + 4: blink, bright and PC red, giving 5, 1 and 31.
    ansi.Line("DONE!", {28, 6});
    EXPECT_EQ(terminal.str(),
              "\x1b[2J\x1b[H"
              "\x1b[0;1;30;47mBanner\x1b[0m\n"     // dark grey on white
              "\x1b[0;1;5;31;43mDONE!\x1b[0m\n");  // blinking light red on brown

    std::ostringstream log;
    tansy::StreamConsole plain(log, ConsoleMode::kPlain);
    plain.ClearScreen();
    plain.Line("Banner", {8, 7});
    plain.Line("", {7, 0});
    EXPECT_EQ(log.str(), "Banner\n\n");
}

TEST(ConsoleTest, PaletteMapsOntoAnsiNumbers) {
    // PC blue, cyan, red and brown are ANSI 4, 6, 1 and 3.
    EXPECT_EQ(tansy::AnsiColour({1, 0}), "\x1b[0;34;40m");
    EXPECT_EQ(tansy::AnsiColour({11, 4}), "\x1b[0;1;36;41m");
    EXPECT_EQ(tansy::AnsiColour({13, 6}), "\x1b[0;1;35;43m");
}

TEST(ConsoleTest, NoByteFromOutsideSteersTheTerminal) {
    std::ostringstream terminal;
    tansy::StreamConsole ansi(terminal, ConsoleMode::kAnsi);
    // The literal is split because \x9b would otherwise swallow the 1 as a hex digit. Escape, the
    // one-byte CSI 0x9b and the carriage return each become a question mark.
    ansi.Line(
        "evil\x1b[2J\x9b"
        "1m\r.SLV",
        {7, 0});
    EXPECT_EQ(terminal.str(), "\x1b[0;37;40mevil?[2J?1m?.SLV\x1b[0m\n");
}

}  // namespace
