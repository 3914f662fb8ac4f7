#pragma once
// Doors for callers on ptys, and salvia-console attached to them: the shared steps of the
// console's end-to-end tests.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"
#include "platform/console_protocol.h"
#include "platform/cp437.h"
#include "platform/posix/console_client.h"

namespace e2e {

using namespace std::chrono_literals;

// DOOR.SYS for MARY ANN SMITH (as DoorSys) on the given node.
inline std::string DoorSysOnNode(int node, const std::string& name = "MARY ANN SMITH") {
    std::string file = DoorSys("COM1:");
    const auto setLine = [&](int number, const std::string& value) {
        std::size_t start = 0;
        for (int i = 1; i < number; ++i)
            start = file.find("\r\n", start) + 2;
        file.replace(start, file.find("\r\n", start) - start, value);
    };
    setLine(4, std::to_string(node));
    setLine(10, name);
    return file;
}

// From the disclaimer to the main menu, on the caller's side.
inline testing::AssertionResult WalkToTheMenu(Line& caller) {
    for (const char* text : {"ENTERTAINMENT PURPOSES ONLY", "Press (ENTER) to Continue"}) {
        if (auto shown = caller.WaitForText(text); !shown) return shown;
    }
    caller.Send("\r");
    for (const char* text : {"Medical Information Door", "Press (ENTER) to Continue"}) {
        if (auto shown = caller.WaitForText(text); !shown) return shown;
    }
    caller.Send("\r");
    return caller.WaitForText("Your choice:");
}

// The door's console as it publishes it, taken by a connection of the test's own.
inline platform::console_protocol::ScreenFrame PublishedScreen(
    const std::filesystem::path& socket) {
    platform::posix::ConsoleClient door(socket);
    door.WaitUntilShown(5s);
    return door.Screen();
}

// Whether the terminal shows frame cell for cell, glyph and colours, in rows 1-25.
inline std::string Difference(const Terminal& shown,
                              const platform::console_protocol::ScreenFrame& frame) {
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const platform::Cell want =
                frame.cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
            const Cell got = shown.At(row, column);
            const char32_t glyph = platform::Cp437ToUnicode(want.character);
            const char32_t drawn = got.codePoint == 0 ? U' ' : got.codePoint;
            if (drawn != glyph || got.Attribute() != want.attribute) {
                return "row " + std::to_string(row) + " column " + std::to_string(column) +
                       ": the door has U+" + std::to_string(static_cast<unsigned>(glyph)) + " in " +
                       std::to_string(want.attribute) + ", the viewer U+" +
                       std::to_string(static_cast<unsigned>(drawn)) + " in " +
                       std::to_string(got.Attribute());
            }
        }
    }
    if (frame.cursorVisible && shown.Cursor() != Position{frame.cursorRow, frame.cursorColumn}) {
        return "the cursor";
    }
    return "";
}

// Waits until the viewer shows the door's console exactly as the door publishes it.
inline testing::AssertionResult ShowsTheDoorsScreen(Line& viewer,
                                                    const std::filesystem::path& socket) {
    const auto frame = PublishedScreen(socket);
    std::string last;
    auto shown = viewer.WaitFor(
        [&](const Terminal& t) {
            last = Difference(t, frame);
            return last.empty();
        },
        "the door's screen, cell for cell");
    if (!shown) shown << "\nfirst difference: " << last;
    return shown;
}

}  // namespace e2e
