// The sysop's status bar on rows 24 and 25 of the local screen, and the time accounting it
// keeps current: minutes in the door, minutes since logon, minutes left. The caller never
// sees it.
//
// Status page:
//   row 24: node | (speed[E]) name | door title, centred | used | next | logon time
//   row 25: G/A (last call)  Sec(0)=level  Times On=n  Up:Dn=u:d   HOME=Help  left  now
// Key page: the sysop's keys, with the print, page-bell and alarm toggles.

#include <algorithm>

#include "framework/door.h"
#include "text/civil_time.h"

namespace portico {
namespace {

constexpr std::uint8_t kBar = kStatusBar;
constexpr std::uint8_t kNode = platform::MakeAttribute(platform::kYellow, platform::kRed);
constexpr std::uint8_t kBlinking =
    platform::MakeAttribute(platform::kBlack + platform::kBlink, platform::kLightGrey);
// The rows of the bar.
constexpr int kTop = kStatusTopRow;
constexpr int kBottom = kStatusBottomRow;

// "####" or "###" right-aligned, by PRINT USING's rule.
std::string RightAligned(int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
    return digits;
}

std::string TimesOnText(int timesOn) {
    const std::string digits = std::to_string(timesOn);
    if (timesOn > 9999)
        return digits.substr(0, digits.size() - 3) + "," + digits.substr(digits.size() - 3);
    if (timesOn >= 1000) return digits.substr(0, 1) + "," + digits.substr(1);
    if (timesOn >= 10) return digits;
    return " " + digits + " ";
}

}  // namespace

void Door::LocalText(int row, int col, std::string_view text, std::uint8_t attribute) {
    platform::ScreenModel& screen = platform_.console.Screen();
    for (char c : text) {
        if (col > kScreenColumns) break;
        screen.Set(row, col++, {static_cast<std::uint8_t>(c), attribute});
    }
    screen.MoveCursor(row, std::min(col, kScreenColumns));
}

void Door::UpdateStatus() {
    dropfiles::UpdateTimeFields(session_, text::MinuteOfDay(platform_.clock.Now()));
    ShowNodeStatus();

    if (session_.localScreenOn == 0) return;
    state_.statusHelpShown = false;
    DrawStatusPage();
}

// The page the bar showed, drawn again over whatever covered it.
void Door::RedrawStatusBar() {
    if (session_.localScreenOn == 0) return;
    if (state_.statusHelpShown) {
        DrawKeyPage();
    } else {
        UpdateStatus();
    }
}

// Both pages start alike: the cursor hidden, rows 24 and 25 blank in black on grey, the node
// number in its own colours; and end alike: the text area, colours and cursor given back.
platform::ScreenModel& Door::BeginStatusRows() {
    platform::ScreenModel& screen = platform_.console.Screen();
    screen.SetCursorVisible(false);
    screen.ClearRow(kTop, kBar);
    screen.ClearRow(kBottom, kBar);
    const std::string node =
        std::to_string(session_.nodeNumber) + (session_.nodeNumber < 10 ? " " : "");
    LocalText(kTop, 1, node, kNode);
    return screen;
}

void Door::EndStatusRows() {
    platform::ScreenModel& screen = platform_.console.Screen();
    screen.SetWindow(1, kLastTextRow);
    screen.SetAttribute(kBrightWhiteOnBlack);
    screen.MoveCursor(state_.curRow, state_.curCol);
    screen.SetCursorVisible(true);
}

void Door::DrawStatusPage() {
    platform::ScreenModel& screen = BeginStatusRows();
    const bool showE = session_.localMode == 0 && session_.errorCorrected != 0;
    const std::string title = session_.doorName + session_.programVersion;
    // However long the drop file's name and speed, they keep to their part of the row: the
    // title (pushed behind a long name), a blank, and the minutes from column 70 keep theirs.
    const std::string caller =
        "(" + session_.connectSpeed + (showE ? "E" : "") + ") " + session_.userName;
    const int nameColumn = screen.CursorColumn();
    const int room = std::max(0, 70 - 3 - static_cast<int>(title.size()) - nameColumn);
    LocalText(kTop, nameColumn, std::string_view(caller).substr(0, room), kBar);
    int titleColumn = (kScreenColumns - 1 - static_cast<int>(title.size())) / 2;
    const int afterName = screen.CursorColumn();
    if (afterName > titleColumn) titleColumn = afterName + 2;
    LocalText(kTop, titleColumn, title, kBar);
    const auto minutes = [&](int row, int value) {
        if (value > 999) {
            LocalText(row, 70, RightAligned(value, 4), kBar);
        } else {
            LocalText(row, 71, RightAligned(value, 3), kBar);
        }
    };
    minutes(kTop, session_.minutesUsed);
    if (dropfiles::IsPcboardKind(session_.dropFileType))
        LocalText(kTop, 74, session_.sysopNext, kBlinking);
    LocalText(kTop, 75, session_.logonTime, kBar);

    LocalText(kBottom, 1, session_.ansiOn != 0 ? "G" : "A", kBar);
    // The date as MM-DD-YY; a longer text is cut there, before the level's column.
    LocalText(kBottom, 3, "(" + session_.lastCallDate.substr(0, 8) + ")  ", kBar);
    LocalText(kBottom, 15, "Sec(0)=" + std::to_string(session_.securityLevel), kBar);
    LocalText(kBottom, 27, "Times On=" + TimesOnText(session_.timesOn), kBar);
    LocalText(
        kBottom, screen.CursorColumn(),
        "  Up:Dn=" + std::to_string(session_.uploads) + ":" + std::to_string(session_.downloads),
        kBar);
    LocalText(kBottom, 60, "HOME=Help", kBar);
    minutes(kBottom, session_.timeLeft);
    LocalText(kBottom, 75, text::HourMinuteText(platform_.clock.Now()), kBar);

    EndStatusRows();
}

void Door::DrawKeyPage() {
    platform::ScreenModel& screen = BeginStatusRows();
    std::string keys;
    if (dropfiles::IsPcboardKind(session_.dropFileType)) {
        keys =
            "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = "
            "Level-";
    } else {
        keys =
            " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract "
            "Level ";
    }
    LocalText(kTop, screen.CursorColumn(), keys, kBar);
    LocalText(kBottom, 1,
              "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
              kBar);
    const auto flag = [](int on) { return on != 0 ? "Y" : "N"; };
    LocalText(kBottom, 12, flag(session_.printerOn), kBar);
    LocalText(kBottom, 24, flag(session_.pageBell), kBar);
    LocalText(kBottom, 47, flag(session_.callerAlarm), kBar);

    EndStatusRows();
}

void Door::ToggleStatusHelp() {
    if (!state_.statusHelpShown) {
        state_.statusHelpShown = true;
        if (session_.localScreenOn != 0) DrawKeyPage();
    } else {
        state_.statusHelpShown = false;
        if (session_.localScreenOn != 0) UpdateStatus();
    }
}

}  // namespace portico
