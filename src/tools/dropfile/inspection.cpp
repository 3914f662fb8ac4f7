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
    const portico::StartUp startUp = portico::LoadStartUp(source, now);
    if (startUp.reached == portico::StartUpStage::kCommandLine) {
        return {1, {}, {}, {}, Failure(*startUp.error)};
    }
    const portico::LoadedSession& loaded = startUp.loaded;
    Inspection inspection;
    Append(inspection.findings, SettingFindings(source, loaded));
    const bool dropFileRead = startUp.reached == portico::StartUpStage::kLoaded;
    if (dropFileRead) {
        Append(inspection.findings, SessionFindings(loaded));
        inspection.fields = SessionReport(loaded.session, loaded.dropFile);
    } else {
        inspection.status = 1;
        inspection.failure = Failure(*startUp.error);
    }
    inspection.settings = SettingsInForce(source, loaded, dropFileRead);
    // The directory DOOR_DIR names, even one the door would refuse: what it lacks is told too.
    Append(inspection.findings, DirectoryFindings(portico::DoorDirectory(source, loaded.settings)));
    return inspection;
}

bool HasErrors(const Inspection& inspection) {
    return std::any_of(inspection.findings.begin(), inspection.findings.end(),
                       [](const Finding& f) { return f.kind == Finding::Kind::kError; });
}

}  // namespace salvia_dropfile
