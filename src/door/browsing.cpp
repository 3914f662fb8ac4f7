// Database browsing: reading the record file record by record upwards ("B") or downwards
// ("C") from a number the caller chooses, and showing every record whose name or definition
// holds a search word ("D"). Each record shown is followed by the MORE question.

#include <cstdint>
#include <optional>
#include <string>

#include "door/record_pages.h"
#include "door/salvia.h"
#include "formats/record_scan.h"
#include "text/basic_number.h"
#include "text/casing.h"

namespace salvia {
namespace {

constexpr int kStartNumberLength = 10;
constexpr int kSearchWordLength = 40;

// What tells forward reading from reverse reading.
struct Direction {
    std::string_view heading;
    std::string_view rangeLead;  // the range line up to its first number
    std::string_view prompt;
    int step;
};

constexpr Direction kForward{
    "Reading/Scanning Medical Database in Forward Order", "Records range from ^1^ to ^",
    " Input Medical Record Number To Start Reading in ^FORWARD^ Order : ", +1};
constexpr Direction kReverse{"Reading/Scanning Medical Records in Reverse Order",
                             "Medical Records range from ^1^ to ^",
                             " Input Record Number To Start Reading in ^REVERSE^ Order : ", -1};

void Heading(Salvia& app, std::string_view heading) {
    portico::Door& door = app.Door();
    door.ClearScreen(0);
    app.HeaderBar();
    door.Display(
        heading,
        {.fg = 4, .bg = 7, .row = 2, .col = 1, .newline = true, .centre = true, .markup = true});
}

// The record number a reply asks for: its leading number as BASIC's VAL reads it, rounded
// half-even, which must fit a 16-bit integer and lie within 1 to count.
std::optional<std::int64_t> StartNumber(std::string_view reply, std::int64_t count) {
    const double number = text::RoundHalfEven(text::Val(reply));
    // Written so that NaN fails both tests.
    if (!(number >= 1 && number <= INT16_MAX)) return std::nullopt;
    const auto start = static_cast<std::int64_t>(number);
    if (start > count) return std::nullopt;
    return start;
}

void Browse(Salvia& app, const Direction& direction) {
    portico::Door& door = app.Door();
    Heading(app, direction.heading);

    const std::optional<formats::RecordFile> file = OpenRecordsToRead(app);
    const std::int64_t count = file ? file->Count() : 0;
    door.Display(std::string(direction.rangeLead) + text::Str(count) + "^",
                 {.fg = 3, .bg = 0, .row = 12, .col = 2, .newline = false, .markup = true});
    door.NewLines(1);
    app.PrintNoBreak(direction.prompt, 11);
    const std::optional<std::int64_t> start = StartNumber(app.AskInput(kStartNumberLength), count);
    if (!start) {
        app.Print(" NO SUCH RECORD ", 12);
        door.PressEnter();
        return;
    }

    for (std::int64_t current = *start; current >= 1 && current <= count;
         current += direction.step) {
        door.ClearScreen(0);
        file->Read(current, app.Record());
        app.ShowRecord();
        if (!WantsMore(app)) break;
    }
    app.Print("End Of Medical Records", 12);
    door.PressEnter();
}

}  // namespace

void Salvia::ReadForward() {
    Browse(*this, kForward);
}

void Salvia::ReadReverse() {
    Browse(*this, kReverse);
}

void Salvia::SearchByWord() {
    Heading(*this, "Reading/Scanning Medical Records by Global Search Word");
    door_.NewLines(1);
    PrintNoBreak("Enter SearchWord to Find in Definition or Name  : ", 15);
    const std::string word = text::ToUpper(AskInput(kSearchWordLength));
    if (word == "Q") return;

    if (const std::optional<formats::RecordFile> file = OpenRecordsToRead(*this)) {
        formats::ScanNameAndDefinition(
            *file, word, [this](std::int64_t, const formats::MedicalRecord& found) {
                record_ = found;
                ShowRecord();
                door_.NewLines(1);
                door_.ClearScreen(0);
                return WantsMore(*this) ? formats::ScanStep::kContinue : formats::ScanStep::kStop;
            });
    }
    door_.PressEnter();
}

}  // namespace salvia
