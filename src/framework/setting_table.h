#pragma once
// Every setting the door knows, one row each: how it is written, what it takes, its default, a
// line of description, how its value is read into DoorSettings and how the value in force is
// shown. The configuration file's parser, salvia-dropfile's "settings in force" and the test of
// the manual page all read this one table, in its order (the manual page's).

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace portico {

struct DoorSettings;

struct Setting {
    // Reads value (blanks trimmed, its case kept) into settings; index is n of COMn, 0 for
    // the others. Returns why the value cannot be used ("not on, off or auto"), or nothing.
    using Store = std::optional<std::string_view> (*)(std::string_view value, int index,
                                                      DoorSettings& settings);
    // The value in force, or nothing when the setting was not given and its default holds.
    using Shown = std::optional<std::string> (*)(const DoorSettings& settings);

    std::string_view name;          // "TELNET"; "COMn" for the numbered COM1 ... COM15
    std::string_view values;        // what it takes: "on, off or auto"
    std::string_view defaultValue;  // what holds without it
    std::string_view description;   // one line
    Store store;
    Shown inForce;
};

// The settings, in the order the manual page and the settings in force list them.
std::span<const Setting> SettingTable();

// A setting's row and the n of COMn (0 for the others).
struct FoundSetting {
    const Setting& setting;
    int index;
};

// The row of a name as written (any case), or nothing for a name the door does not know.
std::optional<FoundSetting> FindSetting(std::string_view name);

// Of the unknown names given, the one that is most likely wanted misspelt: at most a third of
// its letters away from it, and at least one (a letter changed, added or dropped, or two side
// by side swapped count one each). A failure for want of a setting names it, so that DROPFLIE=
// beside a missing DROPFILE is found at once.
std::optional<std::string> MisspeltSetting(std::span<const std::string> unknownNames,
                                           std::string_view wanted);

// The value in force as a sysop reads it: the setting's own, else its default.
std::string ValueInForce(const Setting& setting, const DoorSettings& settings);

}  // namespace portico
