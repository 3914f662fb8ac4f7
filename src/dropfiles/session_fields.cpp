/*
 * Gives members of the session names, so that code can go through them as a list and turn a listed
 * one into text without knowing its type. One constant table pairs each name with a pointer to the
 * SessionInfo member, and callers get a span over it. FieldText and IsNumber then take a row from
 * that span: the first reads the member from a given session, the second looks only at which kind
 * of pointer the row holds. Nothing here changes a session.
 */
#include "dropfiles/session_fields.h"

#include <type_traits>

namespace dropfiles {
namespace {

// Each name is spelled as its member is, but the compiler checks only the member, so a renamed
// member needs its text changed by hand. The password row alone sets the third value, which
// FieldText does not look at. The kept records are not listed.
constexpr SessionField kFields[] = {
    {"userName", &SessionInfo::userName},
    {"userFirstName", &SessionInfo::userFirstName},
    {"userLastName", &SessionInfo::userLastName},
    {"userAlias", &SessionInfo::userAlias},
    {"userCity", &SessionInfo::userCity},
    {"homePhone", &SessionInfo::homePhone},
    {"dataPhone", &SessionInfo::dataPhone},
    {"password", &SessionInfo::password, true},
    {"birthDate", &SessionInfo::birthDate},
    {"userComment", &SessionInfo::userComment},
    {"userRecordNumber", &SessionInfo::userRecordNumber},
    {"securityLevel", &SessionInfo::securityLevel},
    {"timesOn", &SessionInfo::timesOn},
    {"lastCallDate", &SessionInfo::lastCallDate},
    {"lastScanDate", &SessionInfo::lastScanDate},
    {"expertMode", &SessionInfo::expertMode},
    {"protocol", &SessionInfo::protocol},
    {"expirationDate", &SessionInfo::expirationDate},
    {"conferences", &SessionInfo::conferences},
    {"lastConference", &SessionInfo::lastConference},
    {"screenLines", &SessionInfo::screenLines},
    {"defaultColor", &SessionInfo::defaultColor},
    {"uploads", &SessionInfo::uploads},
    {"downloads", &SessionInfo::downloads},
    {"uploadK", &SessionInfo::uploadK},
    {"downloadK", &SessionInfo::downloadK},
    {"downloadKToday", &SessionInfo::downloadKToday},
    {"downloadKLimit", &SessionInfo::downloadKLimit},
    {"filesToday", &SessionInfo::filesToday},
    {"maxDailyFiles", &SessionInfo::maxDailyFiles},
    {"messagesLeft", &SessionInfo::messagesLeft},
    {"doorsOpened", &SessionInfo::doorsOpened},
    {"timeCredits", &SessionInfo::timeCredits},
    {"connectSpeed", &SessionInfo::connectSpeed},
    {"lockedSpeed", &SessionInfo::lockedSpeed},
    {"comPort", &SessionInfo::comPort},
    {"comPortText", &SessionInfo::comPortText},
    {"localMode", &SessionInfo::localMode},
    {"nodeNumber", &SessionInfo::nodeNumber},
    {"errorCorrected", &SessionInfo::errorCorrected},
    {"commType", &SessionInfo::commType},
    {"commHandle", &SessionInfo::commHandle},
    {"graphicsMode", &SessionInfo::graphicsMode},
    {"colorOn", &SessionInfo::colorOn},
    {"ansiOn", &SessionInfo::ansiOn},
    {"localScreenOn", &SessionInfo::localScreenOn},
    {"printerOn", &SessionInfo::printerOn},
    {"pageBell", &SessionInfo::pageBell},
    {"callerAlarm", &SessionInfo::callerAlarm},
    {"minutesLeft", &SessionInfo::minutesLeft},
    {"timeLeft", &SessionInfo::timeLeft},
    {"minutesUsed", &SessionInfo::minutesUsed},
    {"logonTime", &SessionInfo::logonTime},
    {"logonMinute", &SessionInfo::logonMinute},
    {"timeLimit", &SessionInfo::timeLimit},
    {"usedToday", &SessionInfo::usedToday},
    {"sysopTimeAdjust", &SessionInfo::sysopTimeAdjust},
    {"doorStartMinute", &SessionInfo::doorStartMinute},
    {"minutesInDoor", &SessionInfo::minutesInDoor},
    {"bbsName", &SessionInfo::bbsName},
    {"sysopFirstName", &SessionInfo::sysopFirstName},
    {"sysopLastName", &SessionInfo::sysopLastName},
    {"sysopName", &SessionInfo::sysopName},
    {"dropBbsName", &SessionInfo::dropBbsName},
    {"dropSysopFirstName", &SessionInfo::dropSysopFirstName},
    {"dropSysopLastName", &SessionInfo::dropSysopLastName},
    {"dropSysopName", &SessionInfo::dropSysopName},
    {"sysopNext", &SessionInfo::sysopNext},
    {"dropFilePath", &SessionInfo::dropFilePath},
    {"dropFileType", &SessionInfo::dropFileType},
    {"doorName", &SessionInfo::doorName},
    {"programVersion", &SessionInfo::programVersion},
};

}  // namespace

// The table is a constant that lasts for the whole run, so the span stays valid and needs no copy.
std::span<const SessionField> SessionFields() {
    return kFields;
}

std::string FieldText(const SessionField& field, const SessionInfo& session) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = session.*member;
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::string>) {
                return value;
            } else {
                // One conversion serves the integer widths and the enum alike: dropFileType comes
                // out as its number, and a flag that is on as "-1".
                return std::to_string(static_cast<long long>(value));
            }
        },
        field.member);
}

// Goes by the member's type, not its content: connectSpeed is a text and gives false even when it
// holds digits, while flags and dropFileType give true.
bool IsNumber(const SessionField& field) {
    return !std::holds_alternative<std::string SessionInfo::*>(field.member);
}

}  // namespace dropfiles
