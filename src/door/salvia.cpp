// The door's main line and its output and input helpers.

#include "door/salvia.h"

#include <cstring>
#include <utility>

#include "formats/door_files.h"
#include "text/casing.h"

namespace salvia {
namespace {

// Each element is one screen row that ShowDisclaimer prints with its own line break, so the text
// is wrapped by hand and a longer sentence has to be split here.
constexpr const char* kDisclaimer[] = {
    "        This program is intended for ENTERTAINMENT PURPOSES ONLY! There is",
    " no guarantee as to the accuracy of this program, to the performance of this",
    " program nor to the contents of the database.  While most data entered is ",
    " from reliable medical books and the greatest care has been taken in ",
    " programming Salvia to perform accurately; the author of this ",
    " program nor the System this Door is running on assumes NO Responsibility ",
    " as to any damages that may occur due to irrelevent data.  This program is not",
    " intended to replace a competent doctor's diagnosis! And ALWAYS when Symptoms",
    " and conditions warrant it consult/visit your doctor, hospital or health ",
    " agency.",
};

}  // namespace

Salvia::Salvia(portico::Platform platform) : door_(std::move(platform)) {
    // A fresh record_ would otherwise hold indeterminate bytes; filled with blanks, it can be
    // shown by ShowRecord before any record has been read into it.
    std::memset(&record_, ' ', sizeof record_);
}

// OutBreak works for one call only: clearing it joins the next output to this one, and setting it
// again here keeps later lines from running together.
void Salvia::PrintOut(int colour) {
    door_.Display(OutText, {.fg = colour, .bg = 0, .newline = OutBreak, .markup = true});
    OutBreak = true;
}

// OutBreak is left as it stands, so a feature that cleared it beforehand gets this text without a
// line break.
void Salvia::Print(std::string_view text, int colour) {
    OutText = text;
    PrintOut(colour);
}

// Unlike Print, this ends the line whatever OutBreak says, and a cleared OutBreak is dropped
// rather than carried to the next call. A label written with PrintNoBreak and then a value written
// here therefore share one row.
void Salvia::PrintFromFile(std::string_view text, int colour) {
    OutText = text;
    door_.Display(OutText,
                  {.fg = colour, .bg = 0, .newline = true, .markup = true, .fromFile = true});
    OutBreak = true;
}

void Salvia::PrintNoBreak(std::string_view text, int colour) {
    OutText = text;
    OutBreak = false;
    PrintOut(colour);
}

std::string Salvia::AskInput(int maxLength) {
    return door_.GetInput({.maxLength = maxLength,
                           .timeoutSeconds = 180,
                           .echoFg = 15,
                           .echoBg = 4,
                           .autoFinish = true,
                           .prompt = "",
                           .promptFg = 8,
                           .promptBg = 9,
                           .row = 0,
                           .column = 0,
                           .echo = true});
}

// In code page 437 the three bytes are the lower half, full and upper half block, so the rows join
// into one solid bar with darker edges.
void Salvia::HeaderBar() {
    if (door_.Session().ansiOn == 0) return;
    Print(std::string(portico::kScreenColumns, '\xDC'), 8);
    Print(std::string(portico::kScreenColumns, '\xDB'), 7);
    Print(std::string(portico::kScreenColumns, '\xDF'), 8);
}

void Salvia::Run(portico::StartUp startUp) {
    // The name and version go into startUp before StartSession takes it over; startUp is moved
    // from there and must not be read afterwards.
    startUp.loaded.session.doorName = kDoorName;
    startUp.loaded.session.programVersion = kProgramVersion;
    door_.SetIdleLimit(kIdleLimitSeconds);

    platform::LocalConsole& console = door_.Console();
    console.Screen().SetAttribute(platform::kNormalAttribute);
    console.Screen().ClearWindow();
    door_.LocalText(1, 1, "Sysop press   !    at main menu for Editor.",
                    platform::MakeAttribute(platform::kLightRed, platform::kBlack));
    console.Present();

    door_.SetActivity("Logging on");
    door_.StartSession(std::move(startUp));
    // The pause comes once the caller's line is open, so that a caller who hangs up meanwhile
    // ends the visit at once rather than when it is over.
    door_.WatchedDelay(2);
    // A reference, not a copy: the ansiOn tests below see whatever DetectGraphics has left in the
    // session.
    dropfiles::SessionInfo& session = door_.Session();
    // An editor's deletion killed half-way left its copy of the database beside it.
    door_.RemoveStaleTemporaries(door_.Resolve(formats::kRecordFileName));

    door_.ClearScreen(0);
    PrintNoBreak("\xFE", 8);
    Print("Detecting Graphics..", 3);
    door_.DetectGraphics();
    // Colour is only switched on here; a caller without ANSI keeps the colorOn value already in
    // the session.
    if (session.ansiOn != 0) session.colorOn = -1;

    ShowDisclaimer();
    door_.ClearScreen(0);
    door_.ShowFile(session.ansiOn != 0 ? formats::kTitleScreenAnsi : formats::kTitleScreenPlain);
    door_.PressEnter();
    door_.ClearScreen(0);
    door_.SetActivity("Reading replies");
    ShowReplies();
    MainMenu();
}

// Two rules, three line breaks and ten lines of text take 15 rows, which leaves room for the
// prompt on the same screen.
void Salvia::ShowDisclaimer() {
    door_.ClearScreen(0);
    Print(std::string(77, '='), 8);
    Print(std::string(77, '='), 8);
    door_.NewLines(3);
    for (const char* line : kDisclaimer)
        Print(line, 14);
    door_.PressEnter();
}

void Salvia::MainMenu() {
    // Each choice of the menu: its key (letters in either case) and what the sysop's node
    // listing shows the caller doing there.
    struct Choice {
        // Must be upper case, because the reply is upper-cased before it is compared; a lower-case
        // key would never match.
        char key;
        std::string_view activity;
        void (Salvia::*feature)();
    };
    static constexpr Choice kChoices[] = {
        {'!', "Record editor", &Salvia::RecordEditor},
        {'A', "Diagnosis", &Salvia::Diagnose},
        {'B', "Reading the database", &Salvia::ReadForward},
        {'C', "Reading the database in reverse", &Salvia::ReadReverse},
        {'D', "Searching the database", &Salvia::SearchByWord},
        {'E', "Medical journal", &Salvia::ShowJournal},
        {'F', "Network query", &Salvia::NetworkQuery},
        {'G', "Online pharmacy", &Salvia::ShowPharmacy},
    };
    // The loop has no exit of its own: the visit ends by an exception passing through it, from
    // EndSession or from a call that finds the caller gone.
    for (;;) {
        door_.SetActivity("Main menu");
        door_.ClearScreen(0);
        door_.ShowFile(door_.Session().ansiOn != 0 ? formats::kMainMenuAnsi
                                                   : formats::kMainMenuPlain);
        const std::string reply = text::ToUpper(AskInput(1));
        if (reply == "Q") {
            door_.ClearScreen(0);
            door_.EndSession("Y");
        }
        // The whole reply is compared, so an empty one or the time-out's "-1" matches nothing and
        // the menu is drawn again. For example, "b" becomes "B", sets the activity "Reading the
        // database" and runs ReadForward.
        for (const Choice& choice : kChoices) {
            if (reply != std::string(1, choice.key)) continue;
            // Set before the feature runs, so that the listing is right while it lasts; the next
            // pass puts "Main menu" back.
            door_.SetActivity(choice.activity);
            (this->*choice.feature)();
            break;
        }
    }
}

}  // namespace salvia
