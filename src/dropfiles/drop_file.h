#pragma once
// Reading the drop file the BBS wrote before it started the door, and writing the visit's
// results back into it at the end.
//
// The formats are one table (DropFileFormats): each row says how a path names the format, the
// error log's line for it, its reader and its writer. ReadDropFile picks the first row whose
// name rule holds for the right end of dropFilePath (PCBOARD.SYS, USERS.SYS, DOOR.SYS,
// CALLINFO.BBS, DORINFOx.DEF, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS, TRIBBS.SYS, in that
// order), runs its reader, and then derives userFirstName from userName when the file gave
// none and sets localMode from connectSpeed. WriteDropFile runs the writer of the row of
// dropFileType. Paths are found ignoring case, relative to the door's directory.
//
// Nothing here draws on a screen or pauses. Where the door tells the sysop why it stops, the
// error carries that notice and the framework shows it. How a read ends when it cannot go on:
//   DropFileError       the drop file cannot be opened (the notice is the red "Error reading
//                       System File!!", shown for 4 seconds; the code is the machine's
//                       reason: missing, not a regular file, permission, too large), or
//                       another file or record could not be read (no notice). Code() and
//                       Line() are for the error report, which follows the notice.
//   ConfigurationError  the door refuses the drop file: a path of no known kind (the
//                       three-line notice, 3 seconds), a PCBOARD.SYS shorter than its record
//                       ("Error reading PCBOARD.SYS", 4 seconds), a text drop file that is
//                       empty or not text. These carry a code and go to the error report as
//                       any failure does. A PCBOARD.SYS with a blank speed field (the BBS's
//                       way of saying the door is not to run) carries none: the door ends at
//                       once, without a word and without a log line.
// Text drop files are read only when they are regular files of at most kDropFileLimit bytes.
// WriteDropFile throws DropFileError (line 0) when a file cannot be written; a text drop file
// is then left as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "dropfiles/session_info.h"
#include "platform/environment.h"
#include "platform/safe_file.h"
#include "text/civil_time.h"

namespace dropfiles {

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
    // cause, a failure of the machine, as a failure of this file: its code and its own words,
    // which std::system_error follows with the code's reason once (": No space left on device").
    DropFileError(const std::system_error& cause, int line, std::filesystem::path path = {},
                  Notice notice = {});
    std::error_code Code() const { return code(); }
    int Line() const { return line_; }
    const std::filesystem::path& Path() const { return path_; }
    const Notice& GetNotice() const { return notice_; }

  private:
    int line_;
    std::filesystem::path path_;
    Notice notice_;
};

// The door refuses the drop file. The notice is written where the cursor stands, after the
// bell; what() says in one line what is wrong with which file. With a code (and Line(), the
// reader's line number) the refusal goes to the error report; without one the door ends
// quietly.
class ConfigurationError : public std::runtime_error {
  public:
    ConfigurationError(const std::string& what, std::filesystem::path path, Notice notice,
                       std::error_code code = {}, int line = 0)
        : std::runtime_error(what),
          path_(std::move(path)),
          notice_(std::move(notice)),
          code_(code),
          line_(line) {}
    const std::filesystem::path& Path() const { return path_; }
    const Notice& GetNotice() const { return notice_; }
    std::error_code Code() const { return code_; }
    int Line() const { return line_; }

  private:
    std::filesystem::path path_;
    Notice notice_;
    std::error_code code_;
    int line_;
};

// The most a text drop file may hold; the largest real one, a PCBOARD.DAT, holds a few KB.
inline constexpr std::size_t kDropFileLimit = 1024 * 1024;

// How a drop file's name says its format: the path's last `within` characters hold text.
struct NameRule {
    std::string_view text;
    std::size_t within;
};

// The rule of most formats: the path ends in text.
constexpr NameRule EndsWith(std::string_view text) {
    return {text, text.size()};
}

// One drop-file format: how its name is recognised, what the error log calls a failure to
// read it, how it is read and how it is written back. The formats the door knows are the rows
// of DropFileFormats(), tried in order; adding a format is one row there plus its reader and
// its writer.
struct DropFileFormat {
    DropFileType type;
    std::string_view name;  // as the sysop knows it: "DOOR.SYS", "DORINFOx.DEF"
    NameRule nameRule;
    int errorLine;  // the error log's line when the file cannot be opened or read; 0: none
    bool pcboard;   // a PCBoard kind: the status bar shows the sysop-next flag, Alt-N/X set it
    // Fills the session from the file at session.dropFilePath (and the files beside it).
    void (*read)(const DropFileFormat& format, SessionInfo& session,
                 const DropFileContext& context);
    // Writes the visit back; nothing for a format the BBS does not read again. Returns how a
    // text drop file was written (WriteDropFile).
    std::optional<platform::Rewritten> (*write)(const SessionInfo& session,
                                                const DropFileContext& context);
};

// Every format the door reads, in the order the name rules are tried.
std::span<const DropFileFormat> DropFileFormats();

// The row of a type, or nothing for kNoDropFile and any value that names no format.
const DropFileFormat* FindDropFileFormat(DropFileType type);

// The type whose reader a drop-file path selects (the first row whose name rule holds, the
// names compared ignoring case), or kNoDropFile for a name of no known kind.
DropFileType SelectDropFile(std::string_view dropFilePath);

// What the door may ask of a type.
bool IsDropFileFormat(DropFileType type);  // a format was read (start-up got that far)
bool IsPcboardKind(DropFileType type);     // PCBOARD.SYS or USERS.SYS
bool WritesBack(DropFileType type);        // the visit goes back into the file at the end
// The format's name as the sysop knows it; empty for a type that names no format.
std::string_view DropFileTypeName(DropFileType type);

// Fills session from the drop file at session.dropFilePath. On entry dropFilePath, bbsName,
// the sysop's names and doorStartMinute are set; on return dropFileType names the format and
// every field the format carries is set.
void ReadDropFile(SessionInfo& session, const DropFileContext& context);

// Writes the visit back into the file that was read, in its format: the time left and used,
// the sysop's toggles and the security level. A format without a writer (GTUSER.BBS) and any
// value that names no format write nothing. A text drop file is replaced through a temporary
// beside it, or, when its folder takes no temporary, rewritten in place
// (platform::ReplaceOrRewrite): the answer says which; it is empty for the PCBoard formats,
// whose records are always written in place, and when nothing was written.
std::optional<platform::Rewritten> WriteDropFile(const SessionInfo& session,
                                                 const DropFileContext& context);

// Where a drop-file path (as the configuration file gives it) is on this machine.
std::filesystem::path ResolveDropFilePath(const DropFileContext& context, std::string_view path);

}  // namespace dropfiles
