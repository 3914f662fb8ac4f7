/*
 * Turns the text of one named setting into a typed field of DoorSettings and turns that field back
 * into text for display. A name is looked up with FindSetting, which yields a row and a port
 * index; the caller then runs the row's store with the value, and a returned reason means the
 * value was refused. ValueInForce goes the other way through the row's inForce, falling back to
 * the row's default text. MisspeltSetting stands apart from the table: it compares names nobody
 * recognised with one that was wanted, by edit distance. The rows hold no state of their own, so
 * what was read lives in the DoorSettings passed in.
 */
#include "framework/setting_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "framework/door_config.h"
#include "text/basic_number.h"
#include "text/casing.h"

namespace portico {
namespace {

using Telnet = platform::TelnetPort::Mode;
using Reason = std::optional<std::string_view>;
using Shown = std::optional<std::string>;

// These limits are repeated as text in the rows' values and in their refusal reasons ("1 to
// 1440"), so a changed number must be changed there as well.
constexpr int kMostIdleMinutes = 24 * 60;
// Start-up narrows the node to a 16-bit integer for the session, so this limit has to stay within
// 32767.
constexpr int kMostNodes = 9999;
constexpr int kSlowestLine = 50;
constexpr int kFastestLine = 4'000'000;
constexpr int kMostComPorts = 15;

// A descriptor number: decimal digits only, as a BBS's door line passes it.
std::optional<int> DescriptorNumber(std::string_view value) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // std::from_chars takes a leading minus, so "-0" would otherwise pass as 0. The end check
    // refuses trailing text such as "3x", and the error check refuses a number too large for an
    // int. The empty test comes first because front() may not be called on an empty view.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() ||
        value.front() == '-') {
        return std::nullopt;
    }
    return number;
}

// A whole number from least to most, digits only, at most digits long.
std::optional<int> WholeNumber(std::string_view value, std::size_t digits, int least, int most) {
    // The length is checked before std::stoi runs, which would throw on empty text or on a number
    // beyond int. The callers here pass 5 or 7 digits, both well inside it. Signs, blanks and
    // decimal points fail the digit test.
    if (value.empty() || value.size() > digits ||
        value.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int number = std::stoi(std::string(value));
    if (number < least || number > most) return std::nullopt;
    return number;
}

// HOST:PORT with a port of 1-65535; the host is checked when the door connects.
bool LooksLikeAddress(std::string_view value) {
    // The last colon splits off the port, so a host that itself contains colons keeps them.
    // "bbs:23" passes; ":23" has no host and "bbs:" has an empty port, and both are refused.
    const auto colon = value.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    return WholeNumber(value.substr(colon + 1), 5, 1, 65535).has_value();
}

// A word a setting takes, in any case.
template <typename Value>
struct Word {
    // Must be written in upper case: Choice raises the given value to upper case and then compares
    // exactly.
    std::string_view word;
    Value value;
};

// The array's size is deduced, so a word can be added to a table by changing only that table. A
// value that matches no word gives nothing, which Take turns into the row's reason.
template <typename Value, std::size_t size>
std::optional<Value> Choice(std::string_view value, const std::array<Word<Value>, size>& words) {
    const std::string upper = text::ToUpper(value);
    for (const Word<Value>& word : words) {
        if (upper == word.word) return word.value;
    }
    return std::nullopt;
}

// The value into field when parsed holds one; else reason.
template <typename Field, typename Parsed>
Reason Take(Field& field, const std::optional<Parsed>& parsed, std::string_view reason) {
    // A refused value leaves the field as it was. The reason is returned as a view, not a copy, so
    // it must outlive the call; the rows pass string literals.
    if (!parsed) return reason;
    field = *parsed;
    return std::nullopt;
}

std::optional<std::string> NonEmpty(std::string_view value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

Shown Number(const std::optional<int>& number) {
    return number ? Shown(std::to_string(*number)) : std::nullopt;
}

// An optional passes through unchanged, so one that holds empty text still counts as given. The
// plain string overload below treats empty text as not given, and the default is shown.
Shown Text(const std::optional<std::string>& value) {
    return value;
}

Shown Text(const std::string& value) {
    return NonEmpty(value);
}

constexpr std::array<Word<Telnet>, 3> kTelnetWords = {
    {{"ON", Telnet::kOn}, {"OFF", Telnet::kOff}, {"AUTO", Telnet::kAuto}}};

// Two spellings lead to the same value; the shown form is always "utf8", whichever was written.
constexpr std::array<Word<CharsetSetting>, 4> kCharsetWords = {{{"CP437", CharsetSetting::kCp437},
                                                                {"UTF8", CharsetSetting::kUtf8},
                                                                {"UTF-8", CharsetSetting::kUtf8},
                                                                {"AUTO", CharsetSetting::kAuto}}};

// The flag is the value of delIsBackspace, so true stands for the erase.
constexpr std::array<Word<bool>, 2> kDelWords = {{{"BACKSPACE", true}, {"CHARACTER", false}}};

// COMn=device for every port set, in port order.
Shown ComDevices(const DoorSettings& settings) {
    // With ports 1 and 3 set this gives "COM1=/dev/ttyS0, COM3=/dev/ttyUSB0". With no port set the
    // text stays empty and becomes nothing, so the row's default is shown.
    std::string shown;
    for (const auto& [port, device] : settings.comDevices) {
        if (!shown.empty()) shown += ", ";
        shown += "COM" + std::to_string(port) + "=" + device;
    }
    return NonEmpty(shown);
}

// Row order is what SettingTable's readers see, so moving a row moves it in their lists too. The
// lambdas capture nothing, which is what lets them convert to the plain function pointers of
// Setting.
constexpr std::array kSettings = {
    Setting{.name = "DROPFILE",
            .values = "a path",
            .defaultValue = "line 1 of the configuration file",
            .description = "the drop file, in place of line 1; relative to where the door starts",
            .store = [](std::string_view v, int,
                        DoorSettings& s) { return Take(s.dropFile, NonEmpty(v), "names no file"); },
            .inForce = [](const DoorSettings& s) { return Text(s.dropFile); }},
    Setting{.name = "NODE",
            .values = "1 to 9999",
            .defaultValue = "none",
            .description = "the node number, for %NODE% and for a drop file that names no node",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    // Five digits are allowed for a limit of four, so "00042" is node 42, while
                    // "12345" passes the length test and is refused by the range.
                    return Take(s.node, WholeNumber(v, 5, 1, kMostNodes),
                                "not a node number from 1 to 9999");
                },
            .inForce = [](const DoorSettings& s) { return Number(s.node); }},
    Setting{.name = "DOOR_DIR",
            .values = "a directory",
            .defaultValue = "the directory the door is started in",
            .description = "where the door's screens, libraries, database and error log are",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    // Only emptiness is checked here. Whether the directory exists is settled in
                    // start-up, once a relative path can be resolved.
                    return Take(s.doorDirectory, NonEmpty(v), "names no directory");
                },
            .inForce = [](const DoorSettings& s) { return Text(s.doorDirectory); }},
    Setting{.name = "CONNECT",
            .values = "HOST:PORT",
            .defaultValue = "none",
            .description = "a TCP port the BBS opened for this caller: the door connects to it",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    return Take(s.connect, LooksLikeAddress(v) ? NonEmpty(v) : std::nullopt,
                                "not HOST:PORT");
                },
            .inForce = [](const DoorSettings& s) { return Text(s.connect); }},
    Setting{.name = "TELNET",
            .values = "on, off or auto",
            .defaultValue = "auto",
            .description = "telnet on the caller's line; auto: on at the first telnet command",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    return Take(s.telnet, Choice(v, kTelnetWords), "not on, off or auto");
                },
            .inForce =
                [](const DoorSettings& s) {
                    // One of the three words is always returned, so ValueInForce never needs this
                    // row's default text.
                    return Shown(s.telnet == Telnet::kOn    ? "on"
                                 : s.telnet == Telnet::kOff ? "off"
                                                            : "auto");
                }},
    Setting{.name = "CHARSET",
            .values = "cp437, utf8 or auto",
            .defaultValue = "cp437",
            .description = "what the caller's terminal is sent; auto: what the terminal answers to",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    return Take(s.charset, Choice(v, kCharsetWords), "not cp437, utf8 or auto");
                },
            .inForce =
                [](const DoorSettings& s) {
                    return Shown(s.charset == CharsetSetting::kUtf8   ? "utf8"
                                 : s.charset == CharsetSetting::kAuto ? "auto"
                                                                      : "cp437");
                }},
    Setting{.name = "DEL",
            .values = "backspace or character",
            .defaultValue = "backspace",
            .description = "what a caller's DEL (127) is: an erase, as Backspace, or a character",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    return Take(s.delIsBackspace, Choice(v, kDelWords),
                                "not backspace or character");
                },
            .inForce =
                [](const DoorSettings& s) {
                    return Shown(s.delIsBackspace ? "backspace" : "character");
                }},
    Setting{.name = "IDLE_MINUTES",
            .values = "1 to 1440",
            .defaultValue = "the door's own limit",
            .description = "minutes without a key before the door ends the visit",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    return Take(s.idleMinutes, WholeNumber(v, 5, 1, kMostIdleMinutes),
                                "not a number of minutes from 1 to 1440");
                },
            .inForce = [](const DoorSettings& s) { return Number(s.idleMinutes); }},
    Setting{.name = "COMn",
            .values = "a device, for n from 1 to 15",
            .defaultValue = "/dev/ttyS<n-1>",
            .description = "the serial device of COM port n",
            .store =
                [](std::string_view v, int port, DoorSettings& s) {
                    // The index is the port FindSetting took from the name, 1 to 15. Giving the
                    // same port again replaces its earlier device.
                    s.comDevices[port] = std::string(v);
                    return v.empty() ? Reason("names no device") : std::nullopt;
                },
            .inForce = ComDevices},
    Setting{.name = "FOSSIL_FD",
            .values = "a descriptor number",
            .defaultValue = "0",
            .description = "the descriptor the BBS hands the caller over on, with /FD",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    // Descriptor 0 is both the default and a value that can be given, so this row
                    // always shows the number itself.
                    return Take(s.fossilFd, DescriptorNumber(v), "not a descriptor number");
                },
            .inForce = [](const DoorSettings& s) { return Shown(std::to_string(s.fossilFd)); }},
    Setting{.name = "CONSOLE",
            .values = "a terminal device",
            .defaultValue = "none (the door's own terminal, when it is not the caller's line)",
            .description = "the terminal device for the sysop's console",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    s.console = std::string(v);
                    // An empty Reason means accepted, so empty text is a valid value here.
                    // Returning a bare std::nullopt would give the lambda another return type, and
                    // it would no longer convert to Store.
                    return Reason();
                },
            .inForce = [](const DoorSettings& s) { return Text(s.console); }},
    Setting{.name = "RUN_DIR",
            .values = "a folder",
            .defaultValue = "a folder per board in $XDG_RUNTIME_DIR/salvia or /tmp/salvia-<uid>",
            .description = "where the door publishes its console for salvia-console",
            .store = [](std::string_view v, int,
                        DoorSettings& s) { return Take(s.runDir, NonEmpty(v), "names no folder"); },
            .inForce = [](const DoorSettings& s) { return Text(s.runDir); }},
    Setting{.name = "SYSOP_LOGIN",
            .values = "a caller's name",
            .defaultValue = "SYSOP",
            .description = "the caller's name that may open the record editor in a LOCAL session",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    s.sysopLogin = std::string(v);
                    return Reason();
                },
            .inForce = [](const DoorSettings& s) { return Shown(s.sysopLogin); }},
    Setting{.name = "LINE_SPEED",
            .values = "50 to 4000000",
            .defaultValue = "a serial port's own speed",
            .description = "the caller's bits per second, when the line cannot tell",
            .store =
                [](std::string_view v, int, DoorSettings& s) {
                    return Take(s.lineSpeed, WholeNumber(v, 7, kSlowestLine, kFastestLine),
                                "not bits per second from 50 to 4000000");
                },
            .inForce =
                [](const DoorSettings& s) {
                    // 0 marks a speed that was not given. It cannot clash with a stored one,
                    // because the lowest speed accepted is 50.
                    return s.lineSpeed == 0 ? std::nullopt : Shown(std::to_string(s.lineSpeed));
                }},
};

// n of COMn, 1 to 15 (leading zeros allowed), or 0.
int ComPortOf(std::string_view upperName) {
    if (upperName.size() <= 3 || !upperName.starts_with("COM") ||
        upperName.find_first_not_of("0123456789", 3) != std::string_view::npos) {
        return 0;
    }
    // The number is held as a double until its range is known, so a long run of digits cannot
    // overflow an int. "COM007" gives 7; "COM0" and "COM16" give 0.
    const double port = text::Val(upperName.substr(3));
    return port >= 1 && port <= kMostComPorts ? static_cast<int>(port) : 0;
}

}  // namespace

// The span points at a table with static storage, so it stays valid for the whole run.
std::span<const Setting> SettingTable() {
    return kSettings;
}

std::optional<FoundSetting> FindSetting(std::string_view name) {
    const std::string upper = text::ToUpper(name);
    const int port = ComPortOf(upper);
    for (const Setting& setting : kSettings) {
        // A numbered port matches its shared row; other names must equal a row's name. "COM16" has
        // port 0 and matches no row. Neither does a literally typed "COMn", since its upper-case
        // form differs from the row's small n.
        if (port != 0 ? setting.name == "COMn" : setting.name == upper) {
            // FoundSetting keeps a reference, so the loop must run over references into the table;
            // a copied row would be gone after the return.
            return FoundSetting{setting, port};
        }
    }
    return std::nullopt;
}

std::string ValueInForce(const Setting& setting, const DoorSettings& settings) {
    return setting.inForce(settings).value_or(std::string(setting.defaultValue));
}

namespace {

// Edits from a to b: a letter changed, added or dropped, or two side by side swapped.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the fewest edits that turn the first i letters of a into the first j of b. The
    // extra row and column stand for empty beginnings, where the count is simply the other side's
    // length.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three candidates are dropping a letter of a, adding one of b, and keeping or
            // changing the last letter of both.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // NOED against NODE: the last two letters are crossed, so the count is that of NO
            // against NO plus 1, which is 1. Without this step the swap would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Names are short; anything longer is no misspelling of one.
constexpr std::size_t kLongestName = 64;

// A short name takes one slip (NODES, NOED), a longer two (DROPFLIE, DORPFILE_): a third of it,
// so that another short word (MODEM) is not taken for it.
std::size_t MostEdits(std::string_view wanted) {
    // The division rounds down: NODE allows 1 edit and DROPFILE 2. MODEM is 2 edits from NODE (M
    // to N, last M dropped), so it is not taken for it.
    return std::max<std::size_t>(1, wanted.size() / 3);
}

}  // namespace

std::optional<std::string> MisspeltSetting(std::span<const std::string> unknownNames,
                                           std::string_view wanted) {
    std::optional<std::string> best;
    // Starts one above the limit so that the strict comparison below accepts a name with exactly
    // the most edits allowed.
    std::size_t fewest = MostEdits(wanted) + 1;
    for (const std::string& name : unknownNames) {
        // The distance table grows with the product of both lengths, so overlong names are skipped
        // before it is built.
        if (name.empty() || name.size() > kLongestName) continue;
        const std::size_t edits = EditDistance(name, wanted);
        // Only a strictly closer name replaces the best, so of two equally close names the one
        // given first is reported.
        if (edits < fewest) {
            fewest = edits;
            best = name;
        }
    }
    return best;
}

}  // namespace portico
