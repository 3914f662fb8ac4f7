// Diagnosis (main-menu "A"): the caller types two symptoms, and every record whose ten
// symptom lines, joined, contain both is shown in turn, the caller saying after each one
// whether to go on. The matching itself is the shared scan of the formats library.

#include <optional>
#include <string>

#include "door/record_pages.h"
#include "door/salvia.h"
#include "formats/record_scan.h"
#include "text/casing.h"

namespace salvia {
namespace {

constexpr int kFirstSymptomLength = 75;
constexpr int kSecondSymptomLength = 50;

// The caller's reply to prompt, upper-cased; nothing else is changed.
std::string AskSymptom(Salvia& app, std::string_view prompt, int maxLength) {
    app.PrintNoBreak(prompt, 15);
    return text::ToUpper(app.AskInput(maxLength));
}

}  // namespace

void Salvia::Diagnose() {
    door_.ClearScreen(0);
    HeaderBar();
    door_.Display(
        "Diagnosing Illness",
        {.fg = 4, .bg = 7, .row = 2, .col = 1, .newline = true, .centre = true, .markup = true});
    door_.NewLines(2);
    Print("Here you will be asked to enter 2 symptoms and Salvia will", 3);
    Print("attempt to match your 2 symptoms with the illnesses in the database.", 3);
    Print("While case is not important please be aware that Spelling is!", 3);
    door_.NewLines(1);

    const std::string first = AskSymptom(*this, "Enter Symptom #1 : ", kFirstSymptomLength);
    if (first.empty()) return;
    const std::string second = AskSymptom(*this, "Enter Symptom #2 : ", kSecondSymptomLength);
    if (second.empty()) return;

    if (const std::optional<formats::RecordFile> file = OpenRecordsToRead(*this)) {
        formats::ScanSymptoms(
            *file, first, second, [this](std::int64_t, const formats::MedicalRecord& found) {
                record_ = found;
                ShowRecord();
                door_.NewLines(1);
                door_.PressEnter();
                return WantsMore(*this) ? formats::ScanStep::kContinue : formats::ScanStep::kStop;
            });
    }
    door_.PressEnter();
}

}  // namespace salvia
