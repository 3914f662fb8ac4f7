// The sysop's record editor (main-menu "!"): adds, re-enters, lists and deletes the illness
// records of the record file. It opens only for the sysop at the board's own console.
//
// Field entry goes through AskInput, so the watches stay alive while the sysop types; menu
// choices, record numbers and confirmations are plain lines read from the local keyboard and
// echoed on the local screen only, as are the editor's short notices.
//
// The record file changes in three ways only: an added record is appended, an edited one is
// written whole in place at its offset, and a deletion writes the remaining records to a new
// file beside the old one, flushes it and renames it over the old one. A crash at any moment
// leaves the old or the new database complete, and a reader on another node sees one or the
// other, never a partial file.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "door/record_pages.h"
#include "door/salvia.h"
#include "formats/record_file.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "text/basic_number.h"
#include "text/casing.h"
#include "text/trim.h"

namespace salvia {
namespace {

constexpr std::uint8_t kEditorColour =
    platform::MakeAttribute(platform::kLightRed, platform::kBlack);
constexpr std::uint8_t kDeleteColour =
    platform::MakeAttribute(platform::kLightBlue, platform::kBlack);
constexpr int kFieldLength = 80;
constexpr int kFieldColour = 15;
constexpr char kEnter = 13;
constexpr char kBackspace = 8;
// The longest plain console line; a key beyond it rings the bell. No answer needs as much.
constexpr std::size_t kConsoleLineLength = 255;
// Records copied per read and write when a deletion rewrites the file.
constexpr std::int64_t kRecordsPerCopy = 96;

// --- Plain console input and output -------------------------------------------------------
// Straight onto the local screen at its cursor, in its current colour; nothing goes to the
// line and no watch runs.

void ConsoleWrite(portico::Door& door, std::string_view text) {
    platform::ScreenModel& screen = door.Console().Screen();
    for (const char c : text)
        screen.PutChar(static_cast<std::uint8_t>(c));
}

void ConsoleNewLine(portico::Door& door) {
    platform::ScreenModel& screen = door.Console().Screen();
    screen.CarriageReturn();
    screen.LineFeed();
}

void ConsoleLine(portico::Door& door, std::string_view text) {
    ConsoleWrite(door, text);
    ConsoleNewLine(door);
}

// Writes prompt, then reads keys from the local keyboard until Enter, echoing them; the
// Backspace key takes back the last one. Extended keys and control characters are ignored.
std::string ReadConsoleLine(portico::Door& door, std::string_view prompt) {
    ConsoleWrite(door, prompt);
    platform::ScreenModel& screen = door.Console().Screen();
    screen.SetCursorVisible(true);
    std::string line;
    for (;;) {
        const std::string key = door.ReadLocalKey();
        if (key.empty()) {
            door.WaitForLocalKey(1000);
            continue;
        }
        if (key.size() != 1) continue;
        const char c = key.front();
        if (c == kEnter) break;
        if (c == kBackspace) {
            if (!line.empty()) {
                line.pop_back();
                screen.LocalBackspace();
            }
        } else if (static_cast<unsigned char>(c) >= ' ') {
            if (line.size() >= kConsoleLineLength) {
                door.Console().Beep();
            } else {
                line += c;
                screen.PutChar(static_cast<std::uint8_t>(c));
            }
        }
    }
    ConsoleNewLine(door);
    return line;
}

// A notice that waits for Enter on the local keyboard.
void ConsoleNotice(portico::Door& door, std::string_view notice) {
    ReadConsoleLine(door, notice);
}

// --- Answers ------------------------------------------------------------------------------

// The record number of an edit: a whole number with blanks around it and an optional sign.
// An empty answer is 0, which no record has; a number too large for any file stays out of
// range. Anything else is no number.
std::optional<std::int64_t> WholeNumber(std::string_view answer) {
    answer = text::Trim(answer);
    if (answer.empty()) return 0;
    const bool negative = answer.front() == '-';
    if (negative || answer.front() == '+') answer.remove_prefix(1);
    if (answer.empty() ||
        !std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
    if (error == std::errc::result_out_of_range) value = std::numeric_limits<std::int64_t>::max();
    return negative ? -value : value;
}

// The record number of a deletion: the answer's leading number rounded down (text that is
// no number gives 0).
std::int64_t DeleteNumber(std::string_view answer) {
    const double value = std::floor(text::Val(answer));
    if (std::isnan(value)) return 0;
    // Far beyond any record, and still a number Str can write.
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
}

// True when the session is local and the caller is the sysop of the SYSOP_LOGIN setting.
bool SysopAtTheConsole(portico::Door& door) {
    const auto folded = [](std::string_view name) {
        const std::string upper = text::ToUpper(name);
        return std::string(text::TrimRight(upper));
    };
    return door.Session().localMode != 0 &&
           folded(door.Session().userName) == folded(door.Settings().sysopLogin);
}

// Every record of file but the one numbered skipped, in order, into out.
void CopyAllBut(const formats::RecordFile& file, std::int64_t skipped, platform::SafeFile& out) {
    const std::int64_t count = file.Count();
    std::vector<char> buffer(kRecordsPerCopy * formats::kRecordLength);
    for (std::int64_t first = 1; first <= count; first += kRecordsPerCopy) {
        const std::int64_t records = std::min(kRecordsPerCopy, count - first + 1);
        const std::span<char> chunk(buffer.data(), records * formats::kRecordLength);
        file.ReadMany(first, chunk);
        const std::string_view bytes(chunk.data(), chunk.size());
        if (skipped >= first && skipped < first + records) {
            const std::size_t at = (skipped - first) * formats::kRecordLength;
            out.Write(bytes.substr(0, at));
            out.Write(bytes.substr(at + formats::kRecordLength));
        } else {
            out.Write(bytes);
        }
    }
}

// --- The editor ---------------------------------------------------------------------------

// The texts that tell adding from re-entering a record.
struct EntryTexts {
    std::string_view namePrompt;
    std::string_view definitionLead;
};

constexpr EntryTexts kAddTexts{
    "Enter Illness Name: ",
    "You have 12 LINES to Enter an Illness Description.  [ENTER] on a blank line"};
constexpr EntryTexts kEditTexts{
    "Input Illness Name:",
    "You have 12 LINES to Enter an Illness Description. [ENTER] on a blank line"};

constexpr std::string_view kLinesNotice =
    "next field. 80 Characters Per line.  WORD WRAP IS NOT ACTIVE.";

constexpr std::string_view kMenuItems[] = {
    "[1] Add New Illness",
    "[2] Edit a Record Number",
    "[3] List Medical Records",
    "[4] Delete Medical Record",
    "[5] Quit",
};

class Editor {
  public:
    explicit Editor(Salvia& app) : app_(app), door_(app.Door()) {}

    // The editor menu, until the sysop leaves it.
    void Run();

  private:
    enum class Choice { kAdd, kEdit, kList, kDelete, kQuit };

    Choice Menu();
    void Add();
    void Edit();
    void List();
    void Delete();

    bool AnotherWanted();
    void EnterFields(const EntryTexts& texts);
    std::string FieldPrompt(std::string_view prompt);
    void SingleLineEntry(formats::RecordLine& line, std::string_view reply);
    void MultiLineEntry(std::span<formats::RecordLine> lines, std::string reply);
    std::int64_t Count();

    Salvia& app_;
    portico::Door& door_;
};

void Editor::Run() {
    for (;;) {
        switch (Menu()) {
            case Choice::kAdd:
                Add();
                break;
            case Choice::kEdit:
                Edit();
                break;
            case Choice::kList:
                List();
                break;
            case Choice::kDelete:
                Delete();
                break;
            case Choice::kQuit:
                return;
        }
    }
}

// The records in the database; one that is not there yet has none (Add creates it).
std::int64_t Editor::Count() {
    try {
        return app_.OpenRecordFile().Count();
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::no_such_file_or_directory) return 0;
        throw;
    }
}

Editor::Choice Editor::Menu() {
    door_.ClearScreen(0);
    const std::int64_t count = Count();
    app_.Print("There are " + text::Str(count) + " Medical records in DataBase", 12);
    door_.NewLines(1);
    for (const std::string_view item : kMenuItems)
        app_.Print(item, 3);
    door_.NewLines(1);
    const std::string choice = ReadConsoleLine(door_, "");
    if (choice == "1") return Choice::kAdd;
    if (choice == "2") return Choice::kEdit;
    if (choice == "3") return Choice::kList;
    if (choice == "4") return Choice::kDelete;
    return Choice::kQuit;
}

void Editor::Add() {
    do {
        door_.ClearScreen(0);
        formats::RecordFile file = app_.OpenRecordFile(formats::Access::kCreate);
        const std::int64_t number = file.Count() + 1;
        EnterFields(kAddTexts);
        door_.ClearScreen(0);
        file.Write(number, app_.Record());
        ConsoleNewLine(door_);
    } while (AnotherWanted());
}

// Y or y: another record; Enter alone, N or n: back to the menu. Any other answer is asked
// again rather than guessed.
bool Editor::AnotherWanted() {
    for (;;) {
        const std::string answer = ReadConsoleLine(door_, "Enter Another? ");
        if (answer == "Y" || answer == "y") return true;
        if (answer.empty() || answer == "N" || answer == "n") return false;
    }
}

// A number outside the file is neither read nor written: writing it would address a record
// beyond the end of the file.
void Editor::Edit() {
    door_.ClearScreen(0);
    std::optional<std::int64_t> number;
    while (!number)
        number = WholeNumber(ReadConsoleLine(door_, "Number of Record to edit: "));

    if (*number < 1 || *number > Count()) {
        ConsoleNotice(door_, "No such record. Press Enter: ");
        return;
    }
    formats::RecordFile file = app_.OpenRecordFile(formats::Access::kReadWrite);
    file.Read(*number, app_.Record());
    app_.ShowRecord();
    EnterFields(kEditTexts);
    door_.ClearScreen(0);
    file.Write(*number, app_.Record());
    ConsoleNewLine(door_);
    ConsoleLine(door_, "Saving...");
}

void Editor::List() {
    door_.ClearScreen(0);
    if (Count() == 0) return;
    const formats::RecordFile file = app_.OpenRecordFile();
    const std::int64_t count = file.Count();
    const std::uintmax_t length = std::filesystem::file_size(file.Path());
    platform::ScreenModel& screen = door_.Console().Screen();
    for (std::int64_t number = 1; number <= count; ++number) {
        file.Read(number, app_.Record());
        app_.ShowRecord();
        // A half record at the end counts, and shows as far as it goes; the list ends there.
        if (length < static_cast<std::uintmax_t>(number) * formats::kRecordLength) {
            ConsoleNotice(door_, "End of Medical Records. Press Enter: ");
            return;
        }
        const std::string answer =
            ReadConsoleLine(door_, "Press Enter to continue... or Q to Quit ");
        screen.ClearWindow();
        if (text::ToUpper(answer) == "Q") return;
    }
}

// The remaining records go to a new file beside the old one, which replaces it by a rename
// once it is complete and on disk. A number that matches no record copies every record.
void Editor::Delete() {
    platform::ScreenModel& screen = door_.Console().Screen();
    screen.ClearWindow();
    screen.SetAttribute(kDeleteColour);
    const std::int64_t number =
        DeleteNumber(ReadConsoleLine(door_, "Number of Record to Delete: "));

    if (Count() < 1) return;
    const formats::RecordFile file = app_.OpenRecordFile();
    // A database shared through a symbolic link stays shared: SafeFile replaces the file the
    // link leads to.
    platform::SafeFile replacement(file.Path());
    CopyAllBut(file, number, replacement);
    ConsoleLine(door_, "Deleting record number " + text::Str(number) + " ");
    replacement.Commit();
    ConsoleLine(door_, "Done");
}

// Every field of the record buffer anew, in the order of the record; nothing of what the
// buffer held survives.
void Editor::EnterFields(const EntryTexts& texts) {
    formats::MedicalRecord& record = app_.Record();
    record = formats::MedicalRecord::Blank();

    formats::Store(record.illnessName, text::ToUpper(FieldPrompt(texts.namePrompt)));

    door_.ClearScreen(0);
    app_.Print(texts.definitionLead, kFieldColour);
    MultiLineEntry(
        record.definition,
        FieldPrompt("Advances to Next Field.  80 Characters per line - WORD WRAP IS NOT ACTIVE."));

    door_.ClearScreen(0);
    app_.Print("Enter Body Parts Involved. Maximum 2 Lines, [ENTER] Alone advances to",
               kFieldColour);
    MultiLineEntry(record.bodyParts, FieldPrompt(kLinesNotice));

    door_.ClearScreen(0);
    SingleLineEntry(record.riskGroup, FieldPrompt("Enter Sex/Age/High Risk on one line below:"));

    door_.ClearScreen(0);
    app_.Print("Enter up to 10 Symptoms, One symptom per line! Press [ENTER] alone to",
               kFieldColour);
    MultiLineEntry(record.symptoms, FieldPrompt("advance to next field."));

    door_.ClearScreen(0);
    SingleLineEntry(record.cause, FieldPrompt("Enter Cause on One line below:"));

    door_.ClearScreen(0);
    app_.Print("Enter Preventative Steps. Maximum 8 Lines, [ENTER] Alone advances to",
               kFieldColour);
    MultiLineEntry(record.prevention, FieldPrompt(kLinesNotice));
}

std::string Editor::FieldPrompt(std::string_view prompt) {
    app_.Print(prompt, kFieldColour);
    return app_.AskInput(kFieldLength);
}

void Editor::SingleLineEntry(formats::RecordLine& line, std::string_view reply) {
    formats::Store(line, text::ToUpper(reply));
}

// The field prompt has read the first reply. Lines fill from the first; an empty reply ends
// the field and leaves the rest blank, and after the last line nothing more is asked.
void Editor::MultiLineEntry(std::span<formats::RecordLine> lines, std::string reply) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (reply.empty()) return;
        SingleLineEntry(lines[k], reply);
        if (k + 1 < lines.size()) reply = app_.AskInput(kFieldLength);
    }
}

}  // namespace

void Salvia::RecordEditor() {
    platform::ScreenModel& screen = door_.Console().Screen();
    screen.SetAttribute(kEditorColour);
    screen.ClearWindow();
    if (!SysopAtTheConsole(door_)) {
        // Through Display, so that a remote caller sees it too; the watches run while it waits.
        PrintNoBreak("Can Only Run in LOCAL mode with SysOp! Press ENTER", 12);
        door_.GetInput({.maxLength = 80, .echoFg = 0, .echoBg = 0, .echo = false});
        return;
    }
    screen.ClearWindow();
    screen.SetAttribute(kEditorColour);
    Editor(*this).Run();
}

}  // namespace salvia
