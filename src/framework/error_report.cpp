// The error trap's end: a failure nothing handled is shown on the local console under a
// large banner, appended to the error log "PORTICO.ERR", and the program ends without
// writing the drop file back. Nothing is sent to the caller. The exit code is 1, so that the
// host's log shows the failure.
//
// The log also takes problems the door lives with (a console it lost, one it cannot
// publish). The log line keeps its old form for the tools that read it; what failed (the file
// or device and the machine's reason) follows on a line of its own, indented:
//   Portico: ERROR #  53  in Line 0  ON 12-21-1994 AT 16:20:00
//     cannot open /bbs/node1.cfg: No such file or directory

#include <new>

#include "dropfiles/drop_file.h"
#include "formats/door_files.h"
#include "framework/door.h"
#include "platform/files.h"
#include "text/basic_number.h"
#include "text/civil_time.h"
#include "text/printable.h"

namespace portico {
namespace {

// "Portico: ERROR #  53  in Line 0  ON 12-21-1994 AT 16:20:00" and CR LF.
std::string LogLine(int errorNumber, int lineNumber, const text::CivilTime& now) {
    return "Portico: ERROR # " + text::Str(errorNumber) + " " + " in Line" + text::Str(lineNumber) +
           " " + " ON " + text::DateText(now) + " AT " + text::TimeText(now) + "\r\n";
}

// The detail as one line of plain text: a control byte in a path or a message would break
// the log's lines, or reach the sysop's terminal as a command. It passes the filter every text
// from outside passes.
std::string DetailLine(std::string_view detail) {
    return text::Printable(detail, text::Keep::kCodePage437, text::Shown::kMarkOrBlank);
}

int Report(Door& door, int errorNumber, int lineNumber, std::string_view detail) {
    try {
        door.ErrorReport(errorNumber, lineNumber, detail);
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    } catch (...) {
        // A failure inside the report itself is not handled further: the program ends.
    }
    return kExitFailure;
}

}  // namespace

void Door::ErrorReport(int errorNumber, int lineNumber, std::string_view detail) {
    failureDetail_ = DetailLine(detail);
    LocalBanner();
    LocalText(20, 20, ErrorMessage(errorNumber),
              platform::MakeAttribute(platform::kLightRed + platform::kBlink, platform::kBlack));
    LocalText(20, platform_.console.Screen().CursorColumn(), "  Aborting.......",
              kBrightWhiteOnBlack);
    platform_.console.Write("\r\n");
    platform_.console.Present();
    LogError(errorNumber, lineNumber, failureDetail_);
    if (Line().IsOpen()) Line().ClosePort();
    throw ProgramEnd{kExitFailure};
}

void Door::LogError(int errorNumber, int lineNumber, std::string_view detail) {
    // The machine's log first: it is there when the door's folder cannot take the error log.
    std::string words = "ERROR # " + std::to_string(errorNumber) + " in Line " +
                        std::to_string(lineNumber) + " (" + ErrorMessage(errorNumber) + ")";
    if (!detail.empty()) words += ": " + DetailLine(detail);
    LogToSystem(words);
    std::string entry = LogLine(errorNumber, lineNumber, platform_.clock.Now());
    if (!detail.empty()) entry += "  " + DetailLine(detail) + "\r\n";
    // One write for both lines, so that two nodes writing at once never mix them.
    platform::AppendToFile(platform_.directory / formats::kErrorLogName, entry);
}

void Door::LogToSystem(std::string_view words) const {
    if (platform_.systemLog == nullptr) return;
    const std::string node =
        session_.nodeNumber > 0 ? "node " + std::to_string(session_.nodeNumber) + ": " : "";
    platform_.systemLog->Failure(node + std::string(words));
}

int RunSession(Door& door, const std::function<void()>& body) {
    try {
        body();
        return 0;
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    } catch (const DoorError& error) {
        return Report(door, error.Number(), error.Line(), error.Detail());
    } catch (const dropfiles::DropFileError& error) {
        return Report(door, ErrorNumberOf(error.Code()), error.Line(), error.what());
    } catch (const std::system_error& error) {
        return Report(door, ErrorNumberOf(error.code()), 0, error.what());
    } catch (const std::bad_alloc&) {
        return Report(door, 7, 0, "out of memory");  // Out of Memory
    } catch (const std::exception& error) {
        // Illegal Function Call: an internal failure
        return Report(door, 5, 0, std::string("internal error: ") + error.what());
    }
}

}  // namespace portico
