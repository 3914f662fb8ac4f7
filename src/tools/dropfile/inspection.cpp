#include "tools/dropfile/inspection.h"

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

}  // namespace

Inspection Inspect(const portico::StartUpSource& source, const text::CivilTime& now) {
    try {
        // As the door does: its own files, the drop file of line 1 among them, in DOOR_DIR.
        portico::LoadedSession loaded = portico::LoadConfiguration(source);
        portico::StartUpSource inDoor = source;
        inDoor.directory = portico::DoorDirectory(source, loaded.settings);
        inDoor.commandDirectory = source.CommandDirectory();
        portico::LoadDropFile(inDoor, now, loaded);
        return {0, SessionReport(loaded.session, loaded.dropFile), {}};
    } catch (const portico::StartUpError& error) {
        return {1, {}, Failure(error)};
    }
}

}  // namespace salvia_dropfile
