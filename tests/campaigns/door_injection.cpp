// Escape injection: raw bytes from a caller, from the sysop's terminal and from files that
// other boards or a careless sysop wrote, and what of them reaches a terminal. Each case runs
// a door for a caller on a pty with the console on the door's own terminal, puts the hostile
// bytes in (typed at a prompt, sent from the console, or in a record, the journal, a reply,
// the caller's name in DOOR.SYS), and reads both screens. Counted:
//   at the caller   bytes the caller received that the door did not write itself (anything
//                   but its own cursor, colour and clear sequences and CR LF; typed cases
//                   also allow the door's backspace and bell)
//   at the console  a control sequence on the sysop's terminal that none of the door's own
//                   drawing sends: OSC, DCS, APC, PM, SOS, a BEL, a report request
//                   (CSI 6n, CSI 21t), a C1 control in UTF-8
// Both must be 0 in every case, and the door must end as a hang-up ends it. The cases of text
// from files run a second time for a caller with CHARSET=utf8, who is sent the pictures of
// the control bytes instead of "?": no control byte may reach that caller either.
//
// Usage: door_injection [--runs N] [--seed S] [--jobs J] [--only N]   (N rounds of every case)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "campaigns/door_campaign.h"
#include "e2e/console/console_fixture.h"
#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"
#include "formats/medical_record.h"
#include "support/terminal_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every hostile sequence, then C1 controls and a request for the cursor's position.
std::string Hostile() {
    std::string text;
    for (std::string_view sequence : fakes::kHostileSequences)
        text += sequence;
    return text +
           "\x9b"
           "31m\x9d"
           "0;c1\x9c\x1b[6n";
}

// The first place in what the sysop's terminal received that carries something only an
// outside source could have put there, or npos.
std::size_t ConsoleInjection(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x07) return i;
        if (byte == 0xC2 && i + 1 < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return i;  // a C1 control, UTF-8 encoded
        }
        if (byte != 0x1B || i + 1 >= bytes.size()) continue;
        if (std::string_view("]P_^X").find(bytes[i + 1]) != std::string_view::npos) return i;
        for (std::string_view request : {"\x1b[6n", "\x1b[5n", "\x1b[21t", "\x1b[c"}) {
            if (bytes.substr(i, request.size()) == request) return i;
        }
    }
    return std::string_view::npos;
}

std::string RecordWith(const std::string& text) {
    formats::MedicalRecord record = formats::MedicalRecord::Blank();
    formats::Store(record.illnessName, "HOSTILE " + text.substr(0, 30));
    formats::Store(record.definition[0], text);
    formats::Store(record.symptoms[0], text);
    return std::string(formats::RecordBytes(record));
}

struct Context {
    e2e::CallerLine& caller;
    e2e::Process& door;
};

struct Case {
    const char* name;
    bool typed;  // the caller or the sysop typed it: the door's bell and backspace are its own
    bool repliesFirst;  // a reply is shown before the menu
    std::function<void(const fs::path& dir)> setUp;
    std::function<std::string(Context&, std::mt19937&)> act;  // empty string: it went well
};

// To the main menu; past a reply's pauses first when one is shown at the start.
testing::AssertionResult WalkIn(e2e::CallerLine& caller, bool repliesFirst) {
    if (!repliesFirst) return e2e::WalkToTheMenu(caller);
    for (const char* text : {"ENTERTAINMENT PURPOSES ONLY", "Press (ENTER) to Continue"}) {
        if (auto shown = caller.WaitForText(text); !shown) return shown;
    }
    caller.Send("\r");
    if (auto shown = caller.WaitForText("Medical Information Door"); !shown) return shown;
    for (int pauses = 0; pauses < 10; ++pauses) {
        if (auto shown = caller.WaitForText("Press (ENTER)"); !shown) return shown;
        caller.Send("\r");
        if (caller.WaitForText("Your choice:", 1s)) return testing::AssertionSuccess();
    }
    return caller.WaitForText("Your choice:");
}

std::string Wait(e2e::Line& line, const char* text) {
    const testing::AssertionResult shown = line.WaitForText(text);
    return shown ? "" : std::string("no \"") + text + "\"";
}

const Case kCases[] = {
    {"caller types sequences at the menu", true, false, [](const fs::path&) {},
     [](Context& c, std::mt19937&) {
         c.caller.Send(Hostile());
         return std::string();
     }},
    {"caller types sequences as a search word", true, false, [](const fs::path&) {},
     [](Context& c, std::mt19937&) {
         c.caller.Send("d");
         if (std::string why = Wait(c.caller, "SearchWord"); !why.empty()) return why;
         c.caller.Send(Hostile() + "\r");
         return std::string();
     }},
    {"caller types 4 KB of random bytes", true, false, [](const fs::path&) {},
     [](Context& c, std::mt19937& random) {
         std::string bytes;
         while (bytes.size() < 4096) {
             const char b = static_cast<char>(random());
             if (b != 'q' && b != 'Q') bytes += b;
         }
         c.caller.Send(bytes);
         return std::string();
     }},
    {"the sysop's terminal sends sequences", true, false, [](const fs::path&) {},
     [](Context& c, std::mt19937&) {
         c.door.Send(Hostile());
         return std::string();
     }},
    {"a record of the database", false, false,
     [](const fs::path& d) { e2e::WriteFile(d / "salvia.dat", RecordWith(Hostile())); },
     [](Context& c, std::mt19937&) {
         c.caller.Send("b");
         if (std::string why = Wait(c.caller, "To Start Reading"); !why.empty()) return why;
         c.caller.Send("1\r");
         if (std::string why = Wait(c.caller, "Page One"); !why.empty()) return why;
         c.caller.Send("x");
         return Wait(c.caller, "Page Two");
     }},
    {"a journal title and article", false, false,
     [](const fs::path& d) {
         e2e::WriteFile(d / "slv.jnl", "@" + Hostile() + "\r\n@FLU\r\n" + Hostile() + "\r\n!\r\n");
     },
     [](Context& c, std::mt19937&) {
         c.caller.Send("e");
         if (std::string why = Wait(c.caller, "Online Medical Journal"); !why.empty()) return why;
         c.caller.Send("1");
         if (std::string why = Wait(c.caller, "elect or"); !why.empty()) return why;
         c.caller.Send("s");
         if (std::string why = Wait(c.caller, "ARTICLE NAME"); !why.empty()) return why;
         c.caller.Send("flu\r");
         return Wait(c.caller, "End of Article.");
     }},
    {"a reply from another board", false, true,
     [](const fs::path& d) {
         e2e::WriteFile(d / "HOSTILE.REP", "From\r\nDate\r\nMARY ANN SMITH\r\n" + Hostile() +
                                               "\r\n" + Hostile() + "\r\n");
     },
     [](Context&, std::mt19937&) { return std::string(); }},
    {"the caller's name in the drop file", false, false,
     [](const fs::path& d) {
         std::string drop = e2e::DoorSys("COM1:");
         // A drop file may carry ESC (a name in colour), though no other control byte.
         drop.replace(drop.find("MARY ANN SMITH"), 14, "MARY\x1b]0;pwned\x1b\\ANN\x1b[?1049l");
         e2e::WriteFile(d / "DOOR.SYS", drop);
         e2e::WriteFile(d / "MAIL.CFG", "Net\r\n2\r\n250\r\n1\r\n0\r\n");
     },
     [](Context& c, std::mt19937&) {
         c.caller.Send("f");
         if (std::string why = Wait(c.caller, "SEARCHWORD"); !why.empty()) return why;
         c.caller.Send("fever\r");
         return Wait(c.caller, "Sent.");
     }},
};

// The cases of text from files, the last of kCases, run again for a UTF-8 caller.
constexpr std::size_t kFileCases = 4;
constexpr std::size_t kAllCases = std::size(kCases) + kFileCases;

campaign::Outcome OneCase(int number, std::mt19937& random) {
    const bool utf8 = static_cast<std::size_t>(number) >= std::size(kCases);
    const Case& c = kCases[utf8 ? static_cast<std::size_t>(number) - kFileCases
                                : static_cast<std::size_t>(number)];
    campaign::Outcome outcome{std::string(c.name) + (utf8 ? ", UTF-8 caller" : "")};
    e2e::TempDir dir("salvia-injection");
    e2e::PrepareDoorDirectory(dir.Path());
    e2e::WriteFile(dir / "DOOR.SYS", e2e::DoorSys("COM1:"));
    c.setUp(dir.Path());
    e2e::CallerLine caller(e2e::LineKind::Pty,
                           {.encoding = utf8 ? e2e::Encoding::Utf8 : e2e::Encoding::Cp437});
    e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS",
                         "COM1=" + caller.DevicePath() + "\r\n" + (utf8 ? "CHARSET=utf8\r\n" : ""));
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "door.cfg"},
                       .workingDirectory = dir.Path(),
                       .lines = {&caller}});
    if (const testing::AssertionResult menu = WalkIn(caller, c.repliesFirst); !menu) {
        outcome.failures.push_back(std::string("walk: ") + menu.message());
        return outcome;
    }
    Context context{caller, door};
    if (std::string why = c.act(context, random); !why.empty())
        outcome.failures.push_back("act: " + why);
    // A moment for whatever the door still has to send.
    (void)caller.WaitFor([](const e2e::Terminal&) { return false; }, "a pause", 300ms);

    // The door's own: CR LF, NUL after a text file's line, FF for the first clear (before it
    // knows the caller has ANSI); for typed text also the erase of a key and the bell.
    const std::string_view allowed =
        c.typed ? std::string_view("\r\n\0\f\b\a", 6) : std::string_view("\r\n\0\f", 4);
    const std::size_t atCaller = fakes::ForeignControl(caller.Received(), allowed);
    const std::size_t atConsole = ConsoleInjection(door.Received());
    outcome.counts["at the caller"] = atCaller != std::string::npos ? 1 : 0;
    outcome.counts["at the console"] = atConsole != std::string::npos ? 1 : 0;
    if (atCaller != std::string::npos) {
        outcome.failures.push_back("at the caller: " +
                                   campaign::Shown(caller.Received().substr(atCaller, 16)));
    }
    if (atConsole != std::string::npos) {
        outcome.failures.push_back("at the console: " +
                                   campaign::Shown(door.Received().substr(atConsole, 16)));
    }
    caller.HangUp();
    campaign::ExpectEnd(outcome, door.WaitExit(5s), {e2e::Exited(0)});
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    return campaign::RunCases(
        argc, argv, "door_injection", kAllCases, OneCase,
        "door escape injection: runs in which a foreign control byte reached a terminal",
        {.figure = "-", .counts = {"at the caller", "at the console"}});
}
