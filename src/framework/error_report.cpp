// The error trap's end: a failure nothing handled is shown on the local console under a
// large banner, appended to the error log "PORTICO.ERR", and the program ends without
// writing the drop file back. Nothing is sent to the caller. The exit code is 1, so that the
// host's log shows the failure.

#include <new>

#include "dropfiles/drop_file.h"
#include "framework/door.h"
#include "platform/files.h"
#include "text/basic_number.h"
#include "text/civil_time.h"

namespace portico {
namespace {

// "Portico: ERROR #  53  in Line 0  ON 12-21-1994 AT 16:20:00" and CR LF.
std::string LogLine(int errorNumber, int lineNumber, const text::CivilTime& now) {
    return "Portico: ERROR # " + text::Str(errorNumber) + " " + " in Line" + text::Str(lineNumber) +
           " " + " ON " + text::DateText(now) + " AT " + text::TimeText(now) + "\r\n";
}

int Report(Door& door, int errorNumber, int lineNumber) {
    try {
        door.ErrorReport(errorNumber, lineNumber);
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    } catch (...) {
        // A failure inside the report itself is not handled further: the program ends.
    }
    return kExitFailure;
}

}  // namespace

void Door::ErrorReport(int errorNumber, int lineNumber) {
    LocalBanner();
    LocalText(20, 20, ErrorMessage(errorNumber), 0x8C);
    LocalText(20, platform_.console.Screen().CursorColumn(), "  Aborting.......", 0x0F);
    platform_.console.Write("\r\n");
    platform_.console.Present();
    platform::AppendToFile(platform_.directory / "PORTICO.ERR",
                           LogLine(errorNumber, lineNumber, platform_.clock.Now()));
    if (Line().IsOpen()) Line().ClosePort();
    throw ProgramEnd{kExitFailure};
}

int RunSession(Door& door, const std::function<void()>& body) {
    try {
        body();
        return 0;
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    } catch (const DoorError& error) {
        return Report(door, error.Number(), error.Line());
    } catch (const dropfiles::DropFileError& error) {
        return Report(door, ErrorNumberOf(error.Code()), error.Line());
    } catch (const std::system_error& error) {
        return Report(door, ErrorNumberOf(error.code()), 0);
    } catch (const std::bad_alloc&) {
        return Report(door, 7, 0);  // Out of Memory
    } catch (const std::exception&) {
        return Report(door, 5, 0);  // Illegal Function Call: an internal failure
    }
}

}  // namespace portico
