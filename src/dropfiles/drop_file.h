#pragma once
// Reading the drop file the BBS wrote before it started the door, and writing the visit's
// results back into it at the end.
//
// ReadDropFile picks the reader by the right end of dropFilePath (PCBOARD.SYS, USERS.SYS,
// DOOR.SYS, CALLINFO.BBS, DORINFOx.DEF, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS, TRIBBS.SYS,
// in that order), runs it, and then derives userFirstName from userName when the file gave
// none and sets localMode from connectSpeed. WriteDropFile writes the same format back, by
// dropFileType. Paths are found ignoring case, relative to the door's directory.
//
// Nothing here draws on a screen or pauses. Where the door tells the sysop why it stops, the
// error carries that notice and the framework shows it. How a read ends when it cannot go on:
//   DropFileError       the drop file cannot be opened (the notice is the red "Error reading
//                       System File!!", shown for 4 seconds; the code is ENOENT), or another
//                       file or record could not be read (no notice). Code() and Line() are
//                       for the error report, which follows the notice.
//   ConfigurationError  the door ends at once without an error-log line: a path of no known
//                       kind (the three-line notice, 3 seconds), a PCBOARD.SYS shorter than
//                       its record ("Error reading PCBOARD.SYS", 4 seconds) or with a blank
//                       speed field (no notice).
// WriteDropFile throws DropFileError (line 0) when a file cannot be written; a text drop file
// is then left as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "dropfiles/session_info.h"
#include "platform/environment.h"
#include "text/civil_time.h"

namespace dropfiles {

// Values of SessionInfo::dropFileType.
enum DropFileType : std::int16_t {
    kNoDropFile = 0,
    kPcboardSys = 1,
    kUsersSys = 2,
    kDoorSys = 3,
    kCallinfoBbs = 4,
    kDorinfoDef = 6,
    kSfdoorsDat = 7,
    kUserinfoDat = 8,
    kGtuserBbs = 9,
    kTribbsSys = 10,
};

// What the drop-file code needs of the machine.
struct DropFileContext {
    const platform::Environment& environment;  // PCBDAT
    std::filesystem::path directory;           // the door's directory: relative paths start here
    std::optional<std::string> configLine5, configLine6;  // port and node, for GTUSER.BBS
    text::CivilTime now;  // the time of day: logon times, today's date, USERS.SYS's call time
};

// What the door shows on its local screen when it stops on a drop file: the bytes written
// there, and the seconds they stay before the door goes on. Empty: nothing, and no pause.
struct Notice {
    std::string text;
    int seconds = 0;
};

// A file could not be opened or read (or, when writing, written). Line() is the reader's line
// number for the error log (DOOR.SYS 30, PCBOARD.SYS 50, ...; 0 where there is none); Path()
// the file, where it is known.
class DropFileError : public std::system_error {
  public:
    DropFileError(std::error_code code, int line, const std::string& what,
                  std::filesystem::path path = {}, Notice notice = {})
        : std::system_error(code, what),
          line_(line),
          path_(std::move(path)),
          notice_(std::move(notice)) {}
    std::error_code Code() const { return code(); }
    int Line() const { return line_; }
    const std::filesystem::path& Path() const { return path_; }
    const Notice& GetNotice() const { return notice_; }

  private:
    int line_;
    std::filesystem::path path_;
    Notice notice_;
};

// The door refuses the drop file and ends without an error-log line. The notice is written
// where the cursor stands, after the bell; what() says the same in plain lines (or, for the
// silent stop, what was wrong).
class ConfigurationError : public std::runtime_error {
  public:
    ConfigurationError(const std::string& what, std::filesystem::path path, Notice notice)
        : std::runtime_error(what), path_(std::move(path)), notice_(std::move(notice)) {}
    const std::filesystem::path& Path() const { return path_; }
    const Notice& GetNotice() const { return notice_; }

  private:
    std::filesystem::path path_;
    Notice notice_;
};

// The type whose reader a drop-file path selects, or kNoDropFile for a name of no known kind.
// The names are compared ignoring case.
DropFileType SelectDropFile(std::string_view dropFilePath);

// The format's name as the sysop knows it ("DOOR.SYS", "DORINFOx.DEF", ...); empty for a type
// that names no format.
std::string_view DropFileTypeName(int dropFileType);

// Fills session from the drop file at session.dropFilePath. On entry dropFilePath, bbsName,
// the sysop's names and doorStartMinute are set; on return dropFileType names the format and
// every field the format carries is set.
void ReadDropFile(SessionInfo& session, const DropFileContext& context);

// Writes the visit back into the file that was read, in its format: the time left and used,
// the sysop's toggles and the security level. Types 5, 9 (GTUSER.BBS) and any value that
// names no format write nothing.
void WriteDropFile(const SessionInfo& session, const DropFileContext& context);

// Where a drop-file path (as the configuration file gives it) is on this machine.
std::filesystem::path ResolveDropFilePath(const DropFileContext& context, std::string_view path);

}  // namespace dropfiles
