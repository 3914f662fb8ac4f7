#pragma once
// A door directory for one end-to-end test: a copy of demo/ with the demo database the build
// made from demo/illnesses.txt.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "e2e/support/e2e.h"

namespace e2e {

inline void PrepareDoorDirectory(const std::filesystem::path& directory) {
    CopyDemo(directory);
    // The build makes the demo database; a missing one is a broken build, not an empty door.
    std::filesystem::copy_file(SALVIA_DEMO_DATABASE, directory / "salvia.dat",
                               std::filesystem::copy_options::overwrite_existing);
}

// The door's configuration file for a drop file in the door's directory, with settings.
inline void WriteDoorConfig(const std::filesystem::path& directory, const std::string& dropFile,
                            const std::string& settings) {
    WriteFile(directory / "door.cfg",
              dropFile + "\r\nTest Board\r\nJane\r\nDoe\r\n1\r\n1\r\n" + settings);
}

// A 52-line DOOR.SYS for MARY ANN SMITH with 60 minutes left and colour graphics. Line 15
// carries a trailing blank, which the write-back drops: a rewritten file is easy to tell.
inline std::string DoorSys(const std::string& port, const std::string& graphics = "GR") {
    const std::map<int, std::string> lines = {
        {1, port},           {2, "38400"},     {4, "1"},
        {5, "38400"},        {6, "Y"},         {10, "MARY ANN SMITH"},
        {11, "Springfield"}, {14, "SECRET99"}, {15, "110 "},
        {16, "42"},          {17, "12/20/26"}, {19, "60"},
        {20, graphics},      {33, "/bbs"},     {34, "/bbs/gen"},
    };
    std::string out;
    for (int i = 1; i <= 52; ++i) {
        const auto it = lines.find(i);
        out += (it == lines.end() ? "" : it->second) + "\r\n";
    }
    return out;
}

// Takes a door that has just started LOCAL past the disclaimer and the title screen to the
// main menu.
inline testing::AssertionResult PassTitlesToMainMenu(Line& door) {
    if (testing::AssertionResult shown = door.WaitForText("Press (ENTER) to Continue"); !shown) {
        return shown;
    }
    door.Send("\r");
    if (testing::AssertionResult shown = door.WaitForText("Medical Information Door"); !shown) {
        return shown;
    }
    // A key sent while the title screen is still streaming would be taken by the stream.
    if (testing::AssertionResult shown = door.WaitForText("Press (ENTER) to Continue"); !shown) {
        return shown;
    }
    door.Send("\r");
    return door.WaitForText("Your choice:");
}

// Line n of a text file written with CR LF.
inline std::string FileLine(const std::filesystem::path& path, int n) {
    const std::string text = ReadFile(path);
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = text.find("\r\n", start);
        if (start == std::string::npos) return "<missing>";
        start += 2;
    }
    const std::size_t end = text.find("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace e2e
