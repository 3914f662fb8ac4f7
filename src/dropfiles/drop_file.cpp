// The table of drop-file formats, the choice of a row by the drop file's name, the rules every
// reader ends with, and the write-back by the row of the type that was read. Text drop files
// are replaced whole and safely (a temporary file beside them, flushed, renamed over them);
// the PCBoard records are written in place.

#include "dropfiles/drop_file.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "dropfiles/formats.h"
#include "dropfiles/internal/drop_file_io.h"
#include "dropfiles/internal/drop_file_shape.h"
#include "dropfiles/internal/pcboard.h"
#include "dropfiles/internal/text_format.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "text/casing.h"
#include "text/lines.h"

namespace dropfiles {
namespace {

// The door's own words for a name of no known kind; they list the nine formats the door has
// always named.
constexpr std::string_view kConfigurationNotice[] = {
    "Configuration error!  You must specify the path to one of the following:",
    "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
    "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS",
};

// A path of no known kind: the notice after an empty line, shown for 3 seconds.
[[noreturn]] void RefuseName(std::string_view dropFilePath, const std::filesystem::path& path) {
    std::string notice(text::kCrLf);
    for (std::string_view line : kConfigurationNotice)
        notice += std::string(line) + std::string(text::kCrLf);
    const std::string what =
        dropFilePath.empty()
            ? "no drop file is named: line 1 of the configuration file is empty"
            : "cannot use " + path.string() +
                  ": not the name of a drop file the door reads (DOOR.SYS, DORINFOx.DEF, ...)";
    throw ConfigurationError(what, path, {notice, 3},
                             std::make_error_code(std::errc::invalid_argument));
}

// A text drop file of type at path, checked to open (its failure logged with line) and to have
// that format's shape, through Parse: a byte-level reader of formats.h, with the time of day
// where the format takes it.
template <auto Parse>
void ParseTextFile(const DropFileContext& context, DropFileType type, std::string_view path,
                   int line, SessionInfo& session) {
    const std::filesystem::path found = ResolveDropFilePath(context, path);
    const std::string bytes = internal::ReadCheckedFile(found, line);
    internal::RequireShape(type, bytes, found, line);
    if constexpr (std::is_invocable_v<decltype(Parse), std::string_view, const text::CivilTime&,
                                      SessionInfo&>) {
        Parse(bytes, context.now, session);
    } else {
        Parse(bytes, session);
    }
}

// The reader of a format that is one text file.
template <auto Parse>
void ReadText(const DropFileFormat& format, SessionInfo& session, const DropFileContext& context) {
    ParseTextFile<Parse>(context, format.type, session.dropFilePath, format.errorLine, session);
}

// USERINFO.DAT: the DOOR.SYS beside it first; USERINFO.DAT's values then replace its own.
void ReadUserinfoPair(const DropFileFormat& format, SessionInfo& session,
                      const DropFileContext& context) {
    const std::string doorSys =
        std::string(internal::WithoutRight(session.dropFilePath, 12)) + "DOOR.SYS";
    ParseTextFile<ReadDoorSys>(context, kDoorSys, doorSys, FindDropFileFormat(kDoorSys)->errorLine,
                               session);
    ParseTextFile<ReadUserinfo>(context, format.type, session.dropFilePath, format.errorLine,
                                session);
}

// GTUSER.BBS: the port and the node from the configuration file, then the file.
void ReadGtuserWithPortAndNode(const DropFileFormat& format, SessionInfo& session,
                               const DropFileContext& context) {
    ApplyGtuserPortAndNode(context.configLine5, context.configLine6, session);
    ReadText<ReadGtuser>(format, session, context);
}

// The writer of a format that is one text file, replaced whole, or rewritten in place where its
// folder takes no temporary. One that has disappeared meanwhile is created anew.
template <auto Write>
std::optional<platform::Rewritten> ReplaceText(const SessionInfo& session,
                                               const DropFileContext& context) {
    return platform::ReplaceOrRewrite(ResolveDropFilePath(context, session.dropFilePath),
                                      Write(session));
}

// The writer of a PCBoard format, whose records are written in place at their offsets.
template <auto Write>
std::optional<platform::Rewritten> RecordsInPlace(const SessionInfo& session,
                                                  const DropFileContext& context) {
    Write(session, context);
    return std::nullopt;
}

// The formats, in the order their name rules are tried: the first that holds wins.
constexpr DropFileFormat kFormats[] = {
    {kPcboardSys, "PCBOARD.SYS", EndsWith("PCBOARD.SYS"), 50, true, internal::ReadPcboardSys,
     RecordsInPlace<internal::WritePcboardSys>},
    {kUsersSys, "USERS.SYS", EndsWith("USERS.SYS"), 0, true, internal::ReadUsersSys,
     RecordsInPlace<internal::WriteUsersSys>},
    {kDoorSys, "DOOR.SYS", EndsWith("DOOR.SYS"), 30, false, ReadText<ReadDoorSys>,
     ReplaceText<WriteDoorSys>},
    {kCallinfoBbs, "CALLINFO.BBS", EndsWith("CALLINFO.BBS"), 20, false, ReadText<ReadCallinfo>,
     ReplaceText<WriteCallinfo>},
    // DORINFOx.DEF, x the node: "DORINFO" within the last 12 characters.
    {kDorinfoDef,
     "DORINFOx.DEF",
     {"DORINFO", 12},
     40,
     false,
     ReadText<ReadDorinfo>,
     ReplaceText<WriteDorinfo>},
    {kSfdoorsDat, "SFDOORS.DAT", EndsWith("SFDOORS.DAT"), 120, false, ReadText<ReadSfdoors>,
     ReplaceText<WriteSfdoors>},
    {kUserinfoDat, "USERINFO.DAT", EndsWith("USERINFO.DAT"), 75, false, ReadUserinfoPair,
     ReplaceText<WriteUserinfo>},
    {kGtuserBbs, "GTUSER.BBS", EndsWith("GTUSER.BBS"), 45, false, ReadGtuserWithPortAndNode,
     nullptr},
    {kTribbsSys, "TRIBBS.SYS", EndsWith("TRIBBS.SYS"), 73, false, ReadText<ReadTribbs>,
     ReplaceText<WriteTribbs>},
    // No host reads DOOR32.SYS back.
    {kDoor32Sys, "DOOR32.SYS", EndsWith("DOOR32.SYS"), 32, false, ReadText<ReadDoor32Sys>, nullptr},
};

bool NameRuleHolds(const NameRule& rule, std::string_view path) {
    return internal::Right(path, rule.within).find(rule.text) != std::string_view::npos;
}

}  // namespace

void DeriveNameAndMode(SessionInfo& session) {
    if (session.userFirstName.empty()) {
        if (const auto blank = session.userName.find(' '); blank != std::string::npos) {
            session.userFirstName = session.userName.substr(0, blank);
        }
    }
    session.localMode = session.connectSpeed == "LOCAL" ? 1 : 0;
}

std::span<const DropFileFormat> DropFileFormats() {
    return kFormats;
}

const DropFileFormat* FindDropFileFormat(DropFileType type) {
    const auto row = std::find_if(std::begin(kFormats), std::end(kFormats),
                                  [&](const DropFileFormat& f) { return f.type == type; });
    return row == std::end(kFormats) ? nullptr : row;
}

DropFileType SelectDropFile(std::string_view path) {
    // A name from the DROPFILE setting keeps its case, as Linux hosts write "door32.sys".
    const std::string upper = text::ToUpper(path);
    for (const DropFileFormat& format : kFormats) {
        if (NameRuleHolds(format.nameRule, upper)) return format.type;
    }
    return kNoDropFile;
}

bool IsDropFileFormat(DropFileType type) {
    return FindDropFileFormat(type) != nullptr;
}

bool IsPcboardKind(DropFileType type) {
    const DropFileFormat* format = FindDropFileFormat(type);
    return format != nullptr && format->pcboard;
}

bool WritesBack(DropFileType type) {
    const DropFileFormat* format = FindDropFileFormat(type);
    return format != nullptr && format->write != nullptr;
}

std::string_view DropFileTypeName(DropFileType type) {
    const DropFileFormat* format = FindDropFileFormat(type);
    return format != nullptr ? format->name : std::string_view();
}

std::filesystem::path ResolveDropFilePath(const DropFileContext& context, std::string_view path) {
    return platform::FindPath(context.directory, path);
}

DropFileError::DropFileError(const std::system_error& cause, int line, std::filesystem::path path,
                             Notice notice)
    : DropFileError(cause.code(), line, platform::OwnWords(cause), std::move(path),
                    std::move(notice)) {}

void ReadDropFile(SessionInfo& session, const DropFileContext& context) {
    const DropFileFormat* format = FindDropFileFormat(SelectDropFile(session.dropFilePath));
    if (format == nullptr) {
        RefuseName(session.dropFilePath, ResolveDropFilePath(context, session.dropFilePath));
    }
    format->read(*format, session, context);
    DeriveNameAndMode(session);
}

std::optional<platform::Rewritten> WriteDropFile(const SessionInfo& session,
                                                 const DropFileContext& context) {
    const DropFileFormat* format = FindDropFileFormat(session.dropFileType);
    if (format == nullptr || format->write == nullptr) return std::nullopt;  // nothing goes back
    return internal::Trapped(0, ResolveDropFilePath(context, session.dropFilePath),
                             [&] { return format->write(session, context); });
}

}  // namespace dropfiles
