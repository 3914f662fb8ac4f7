// The choice of reader by the drop file's name, the rules every reader ends with, and the
// write-back by type. Text drop files are replaced whole and safely (a temporary file beside
// them, flushed, renamed over them); the PCBoard records are written in place.

#include "dropfiles/drop_file.h"

#include <functional>

#include "dropfiles/formats.h"
#include "dropfiles/internal/drop_file_io.h"
#include "dropfiles/internal/pcboard.h"
#include "dropfiles/internal/text_format.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "text/lines.h"

namespace dropfiles {
namespace {

using internal::Right;

// The reader's number that a failure to open its file is logged with.
constexpr int kCallinfoLine = 20;
constexpr int kDoorSysLine = 30;
constexpr int kDorinfoLine = 40;
constexpr int kGtuserLine = 45;
constexpr int kTribbsLine = 73;
constexpr int kUserinfoLine = 75;
constexpr int kSfdoorsLine = 120;

constexpr std::string_view kConfigurationNotice[] = {
    "Configuration error!  You must specify the path to one of the following:",
    "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
    "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS",
};

// A path of no known kind: the notice after an empty line, shown for 3 seconds.
[[noreturn]] void RefuseName(const std::filesystem::path& path) {
    std::string notice(text::kCrLf);
    std::string message;
    for (std::string_view line : kConfigurationNotice) {
        notice += std::string(line) + std::string(text::kCrLf);
        message += std::string(line) + "\n";
    }
    message.pop_back();
    throw ConfigurationError(message, path, {notice, 3});
}

using TextReader = std::function<void(std::string_view bytes, const text::CivilTime& now)>;

// A text drop file: the check that it opens, then its bytes through the reader.
void ReadTextFile(const DropFileContext& context, std::string_view path, int line,
                  const TextReader& reader) {
    const std::string bytes = internal::ReadCheckedFile(ResolveDropFilePath(context, path), line);
    reader(bytes, context.now);
}

void ReadByType(DropFileType type, SessionInfo& session, const DropFileContext& context) {
    const std::string path = session.dropFilePath;
    switch (type) {
        case kPcboardSys:
            return internal::ReadPcboardSys(session, context);
        case kUsersSys:
            return internal::ReadUsersSys(session, context);
        case kDoorSys:
            return ReadTextFile(context, path, kDoorSysLine, [&](auto bytes, const auto& now) {
                ReadDoorSys(bytes, now, session);
            });
        case kCallinfoBbs:
            return ReadTextFile(context, path, kCallinfoLine,
                                [&](auto bytes, const auto&) { ReadCallinfo(bytes, session); });
        case kDorinfoDef:
            return ReadTextFile(context, path, kDorinfoLine, [&](auto bytes, const auto& now) {
                ReadDorinfo(bytes, now, session);
            });
        case kSfdoorsDat:
            return ReadTextFile(context, path, kSfdoorsLine, [&](auto bytes, const auto& now) {
                ReadSfdoors(bytes, now, session);
            });
        case kUserinfoDat:
            // The DOOR.SYS beside it first; USERINFO.DAT's values then replace its own.
            ReadTextFile(context, std::string(internal::WithoutRight(path, 12)) + "DOOR.SYS",
                         kDoorSysLine,
                         [&](auto bytes, const auto& now) { ReadDoorSys(bytes, now, session); });
            return ReadTextFile(context, path, kUserinfoLine,
                                [&](auto bytes, const auto&) { ReadUserinfo(bytes, session); });
        case kGtuserBbs:
            ApplyGtuserPortAndNode(context.configLine5, context.configLine6, session);
            return ReadTextFile(context, path, kGtuserLine, [&](auto bytes, const auto& now) {
                ReadGtuser(bytes, now, session);
            });
        case kTribbsSys:
            return ReadTextFile(context, path, kTribbsLine, [&](auto bytes, const auto& now) {
                ReadTribbs(bytes, now, session);
            });
        case kNoDropFile:
            break;
    }
    RefuseName(ResolveDropFilePath(context, path));
}

// A text drop file replaced whole. One that has disappeared meanwhile is created anew.
void ReplaceTextFile(const SessionInfo& session, const DropFileContext& context,
                     const std::string& bytes) {
    platform::ReplaceFile(ResolveDropFilePath(context, session.dropFilePath), bytes);
}

}  // namespace

DropFileType SelectDropFile(std::string_view path) {
    if (Right(path, 11) == "PCBOARD.SYS") return kPcboardSys;
    if (Right(path, 9) == "USERS.SYS") return kUsersSys;
    if (Right(path, 8) == "DOOR.SYS") return kDoorSys;
    if (Right(path, 12) == "CALLINFO.BBS") return kCallinfoBbs;
    if (Right(path, 12).find("DORINFO") != std::string_view::npos) return kDorinfoDef;
    if (Right(path, 11) == "SFDOORS.DAT") return kSfdoorsDat;
    if (Right(path, 12) == "USERINFO.DAT") return kUserinfoDat;
    if (Right(path, 10) == "GTUSER.BBS") return kGtuserBbs;
    if (Right(path, 10) == "TRIBBS.SYS") return kTribbsSys;
    return kNoDropFile;
}

std::string_view DropFileTypeName(int dropFileType) {
    switch (dropFileType) {
        case kPcboardSys:
            return "PCBOARD.SYS";
        case kUsersSys:
            return "USERS.SYS";
        case kDoorSys:
            return "DOOR.SYS";
        case kCallinfoBbs:
            return "CALLINFO.BBS";
        case kDorinfoDef:
            return "DORINFOx.DEF";
        case kSfdoorsDat:
            return "SFDOORS.DAT";
        case kUserinfoDat:
            return "USERINFO.DAT";
        case kGtuserBbs:
            return "GTUSER.BBS";
        case kTribbsSys:
            return "TRIBBS.SYS";
        default:
            return {};
    }
}

std::filesystem::path ResolveDropFilePath(const DropFileContext& context, std::string_view path) {
    return platform::FindPath(context.directory, path);
}

void ReadDropFile(SessionInfo& session, const DropFileContext& context) {
    ReadByType(SelectDropFile(session.dropFilePath), session, context);

    if (session.userFirstName.empty()) {
        if (const auto blank = session.userName.find(' '); blank != std::string::npos) {
            session.userFirstName = session.userName.substr(0, blank);
        }
    }
    session.localMode = session.connectSpeed == "LOCAL" ? 1 : 0;
}

void WriteDropFile(const SessionInfo& session, const DropFileContext& context) {
    internal::Trapped(0, ResolveDropFilePath(context, session.dropFilePath), [&] {
        switch (session.dropFileType) {
            case kPcboardSys:
                return internal::WritePcboardSys(session, context);
            case kUsersSys:
                return internal::WriteUsersSys(session, context);
            case kDoorSys:
                return ReplaceTextFile(session, context, WriteDoorSys(session));
            case kCallinfoBbs:
                return ReplaceTextFile(session, context, WriteCallinfo(session));
            case kDorinfoDef:
                return ReplaceTextFile(session, context, WriteDorinfo(session));
            case kSfdoorsDat:
                return ReplaceTextFile(session, context, WriteSfdoors(session));
            case kUserinfoDat:
                return ReplaceTextFile(session, context, WriteUserinfo(session));
            case kTribbsSys:
                return ReplaceTextFile(session, context, WriteTribbs(session));
            default:
                return;  // type 5, GTUSER.BBS and none: nothing goes back
        }
    });
}

}  // namespace dropfiles
