#include "tools/dropfile/inspection.h"

#include <algorithm>

#include "framework/errors.h"

namespace salvia_dropfile {
namespace {

// What stopped start-up, then, when the door would report it, the report's words: the message
// of its number, and the number and line the error log would get.
std::string Failure(const portico::StartUpError& error) {
    std::string text = std::string(error.what()) + "\n";
    const portico::StartUpFailure& failure = error.Failure();
    if (failure.end == portico::StartUpEnd::kErrorReport) {
        text += "ERROR! " + std::string(portico::ErrorMessage(failure.number)) +
                "  Aborting....... (error " + std::to_string(failure.number) + " in line " +
                std::to_string(failure.line) + ")\n";
    }
    return text;
}

void Append(std::vector<Finding>& to, std::vector<Finding> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

Inspection Inspect(const portico::StartUpSource& source, const text::CivilTime& now) {
    Inspection inspection;
    portico::LoadedSession loaded;
    try {
        loaded = portico::ReadStartUpSettings(source);
    } catch (const portico::StartUpError& error) {
        return {1, {}, {}, {}, Failure(error)};
    }
    // As the door does: its own files, the drop file of line 1 among them, in DOOR_DIR.
    portico::StartUpSource inDoor = source;
    inDoor.directory = portico::DoorDirectory(source, loaded.settings);
    inDoor.commandDirectory = source.CommandDirectory();
    Append(inspection.findings, SettingFindings(source, loaded));
    bool dropFileRead = false;
    try {
        portico::ApplyStartUpSettings(source, loaded);
        portico::LoadDropFile(inDoor, now, loaded);
        dropFileRead = true;
        Append(inspection.findings, SessionFindings(loaded));
        inspection.fields = SessionReport(loaded.session, loaded.dropFile);
    } catch (const portico::StartUpError& error) {
        inspection.status = 1;
        inspection.failure = Failure(error);
    }
    inspection.settings = SettingsInForce(source, loaded, dropFileRead);
    Append(inspection.findings, DirectoryFindings(inDoor.directory));
    return inspection;
}

bool HasErrors(const Inspection& inspection) {
    return std::any_of(inspection.findings.begin(), inspection.findings.end(),
                       [](const Finding& f) { return f.kind == Finding::Kind::kError; });
}

}  // namespace salvia_dropfile
