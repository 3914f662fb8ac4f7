// ShowRecord: the record buffer on two full screens. Page One holds the name, definition,
// body parts, risk group and cause; Page Two the name, symptoms and prevention notes. Every
// field is printed whole, blank lines included, so each page has 21 text rows (rows 2 to 22)
// under its title line and its pause prompt always lands on row 23. The record file is opened
// here for every feature, so that a damaged one is told once a visit, whichever reads it first.

#include "door/record_pages.h"

#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "formats/door_files.h"
#include "framework/errors.h"
#include "text/casing.h"

namespace salvia {
namespace {

constexpr int kLabelColour = 11;
constexpr int kNameColour = 12;
constexpr int kTextColour = 15;

// A double line across the top row with the page's title centred on it.
void PageTitle(portico::Door& door, std::string_view title) {
    door.DrawLine({.row = 1,
                   .col = 1,
                   .length = portico::kScreenColumns,
                   .direction = "H",
                   .endStyle = 0,
                   .lineStyle = 2,
                   .fg = 15,
                   .bg = 0});
    door.Display(
        title,
        {.fg = 15, .bg = 4, .row = 1, .col = 1, .newline = true, .centre = true, .markup = true});
}

void NameRow(Salvia& app, std::string_view label, const formats::MedicalRecord& record) {
    app.PrintNoBreak(label, kLabelColour);
    app.PrintFromFile(formats::View(record.illnessName), kNameColour);
}

void Field(Salvia& app, std::string_view label, std::span<const formats::RecordLine> lines) {
    app.Print(label, kLabelColour);
    for (const formats::RecordLine& line : lines)
        app.PrintFromFile(formats::View(line), kTextColour);
}

// The page's prompt on row 23, then one key; what it is does not matter, and the time-out
// moves on as a key does.
void PagePause(portico::Door& door, std::string_view prompt) {
    door.Display(prompt, {.fg = 15,
                          .bg = 4,
                          .row = portico::kLastTextRow,
                          .col = 1,
                          .newline = false,
                          .centre = true,
                          .markup = true});
    door.GetInput({.maxLength = 1,
                   .timeoutSeconds = 180,
                   .echoFg = 0,
                   .echoBg = 0,
                   .autoFinish = true,
                   .prompt = "",
                   .promptFg = 0,
                   .promptBg = 0,
                   .row = portico::kLastTextRow,
                   .column = portico::kScreenColumns - 1,
                   .echo = false,
                   .functionKeyEnds = true});
    door.ClearScreen(0);
}

}  // namespace

std::filesystem::path RecordFilePath(Salvia& app) {
    return app.Door().Resolve(formats::kRecordFileName);
}

std::optional<formats::RecordFile> OpenRecordsToRead(Salvia& app) {
    try {
        return std::optional<formats::RecordFile>(app.OpenRecordFile());
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory) throw;
        app.Door().NoteProblem(portico::ErrorNumberOf(error.code()),
                               std::string(error.what()) + "; the caller was shown no records");
        return std::nullopt;
    }
}

formats::RecordFile Salvia::OpenRecordFile(formats::Access access) {
    formats::RecordFile file(RecordFilePath(*this), access);
    if (!recordDamageTold_) {
        if (const std::optional<std::string> damage = file.Damage()) {
            recordDamageTold_ = true;
            door_.NoteProblem(
                portico::ErrorNumberOf(std::make_error_code(std::errc::no_message_available)),
                *damage);
        }
    }
    return file;
}

bool WantsMore(Salvia& app) {
    app.PrintNoBreak("MORE : [^Y^/^N^] : ", 11);
    return text::ToUpper(app.AskInput(1)) != "N";
}

void Salvia::ShowRecord() {
    const formats::MedicalRecord& record = record_;

    door_.ClearScreen(0);
    PageTitle(door_, " Salvia    Page One ");
    NameRow(*this, "Illness: ", record);
    Field(*this, "Definition :", record.definition);
    Field(*this, "Body Parts Involved :", record.bodyParts);
    Field(*this, "Sex / Age of High Risk:", std::span(&record.riskGroup, 1));
    Field(*this, "Cause :", std::span(&record.cause, 1));
    PagePause(door_, " Press Any Key for Next Page ");

    PageTitle(door_, " Salvia    Page Two ");
    NameRow(*this, "Illness :", record);
    Field(*this, "Symptoms :", record.symptoms);
    Field(*this, "Prevention / Misc. :", record.prevention);
    PagePause(door_, " Press Any Key to Continue ");
}

}  // namespace salvia
