#include "tools/dropfile/session_report.h"

#include <cstdio>

#include "dropfiles/drop_file.h"
#include "text/printable.h"

namespace salvia_dropfile {
namespace {

class Fields {
  public:
    void Text(std::string name, std::string value) {
        fields_.push_back({std::move(name), std::move(value)});
    }
    void Number(std::string name, long long value) {
        fields_.push_back({std::move(name), std::to_string(value), true});
    }
    std::vector<ReportField> Take() { return std::move(fields_); }

  private:
    std::vector<ReportField> fields_;
};

void Identity(const dropfiles::SessionInfo& s, Fields& f) {
    f.Text("userName", s.userName);
    f.Text("userFirstName", s.userFirstName);
    f.Text("userLastName", s.userLastName);
    f.Text("userAlias", s.userAlias);
    f.Text("userCity", s.userCity);
    f.Text("homePhone", s.homePhone);
    f.Text("dataPhone", s.dataPhone);
    f.Text("password", s.password.empty() ? "" : "********");
    f.Text("birthDate", s.birthDate);
    f.Text("userComment", s.userComment);
    f.Number("userRecordNumber", s.userRecordNumber);
    f.Number("securityLevel", s.securityLevel);
    f.Number("timesOn", s.timesOn);
    f.Text("lastCallDate", s.lastCallDate);
    f.Text("lastScanDate", s.lastScanDate);
    f.Text("expertMode", s.expertMode);
    f.Text("protocol", s.protocol);
    f.Text("expirationDate", s.expirationDate);
    f.Text("conferences", s.conferences);
    f.Text("lastConference", s.lastConference);
    f.Number("screenLines", s.screenLines);
    f.Number("defaultColor", s.defaultColor);
    f.Number("uploads", s.uploads);
    f.Number("downloads", s.downloads);
    f.Number("uploadK", s.uploadK);
    f.Number("downloadK", s.downloadK);
    f.Number("downloadKToday", s.downloadKToday);
    f.Number("downloadKLimit", s.downloadKLimit);
    f.Number("filesToday", s.filesToday);
    f.Number("maxDailyFiles", s.maxDailyFiles);
    f.Number("messagesLeft", s.messagesLeft);
    f.Number("doorsOpened", s.doorsOpened);
    f.Number("timeCredits", s.timeCredits);
}

void ConnectionAndTerminal(const dropfiles::SessionInfo& s, Fields& f) {
    f.Text("connectSpeed", s.connectSpeed);
    f.Text("lockedSpeed", s.lockedSpeed);
    f.Number("comPort", s.comPort);
    f.Text("comPortText", s.comPortText);
    f.Number("localMode", s.localMode);
    f.Number("nodeNumber", s.nodeNumber);
    f.Number("errorCorrected", s.errorCorrected);
    f.Number("commType", s.commType);
    f.Number("commHandle", s.commHandle);
    f.Text("graphicsMode", s.graphicsMode);
    f.Number("colorOn", s.colorOn);
    f.Number("ansiOn", s.ansiOn);
    f.Number("localScreenOn", s.localScreenOn);
    f.Number("printerOn", s.printerOn);
    f.Number("pageBell", s.pageBell);
    f.Number("callerAlarm", s.callerAlarm);
}

void TimeAndBbs(const dropfiles::SessionInfo& s, Fields& f) {
    f.Number("minutesLeft", s.minutesLeft);
    f.Number("timeLeft", s.timeLeft);
    f.Number("minutesUsed", s.minutesUsed);
    f.Text("logonTime", s.logonTime);
    f.Number("logonMinute", s.logonMinute);
    f.Number("timeLimit", s.timeLimit);
    f.Number("usedToday", s.usedToday);
    f.Number("sysopTimeAdjust", s.sysopTimeAdjust);
    f.Number("doorStartMinute", s.doorStartMinute);
    f.Number("minutesInDoor", s.minutesInDoor);
    f.Text("bbsName", s.bbsName);
    f.Text("sysopFirstName", s.sysopFirstName);
    f.Text("sysopLastName", s.sysopLastName);
    f.Text("sysopName", s.sysopName);
    f.Text("dropBbsName", s.dropBbsName);
    f.Text("dropSysopFirstName", s.dropSysopFirstName);
    f.Text("dropSysopLastName", s.dropSysopLastName);
    f.Text("dropSysopName", s.dropSysopName);
    f.Text("sysopNext", s.sysopNext);
    f.Text("dropFilePath", s.dropFilePath);
    f.Number("dropFileType", static_cast<int>(s.dropFileType));
    f.Text("doorName", s.doorName);
    f.Text("programVersion", s.programVersion);
}

}  // namespace

std::string JsonString(const std::string& value) {
    std::string out = "\"";
    for (const unsigned char c : value) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    char hex[7];
                    std::snprintf(hex, sizeof hex, "\\u%04X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::vector<ReportField> SessionReport(const dropfiles::SessionInfo& session,
                                       const std::filesystem::path& resolvedPath) {
    Fields fields;
    fields.Text("dropFileFormat", std::string(dropfiles::DropFileTypeName(session.dropFileType)));
    fields.Text("resolvedPath", resolvedPath.string());
    if (dropfiles::IsPcboardKind(session.dropFileType)) {
        fields.Text("userFilePath", session.kept.userFilePath.string());
        fields.Number("userRecordOffset", static_cast<long long>(session.kept.userRecordOffset));
    }
    Identity(session, fields);
    ConnectionAndTerminal(session, fields);
    TimeAndBbs(session, fields);
    return fields.Take();
}

std::string TextReport(const std::vector<ReportField>& fields) {
    std::string out;
    for (const auto& field : fields)
        out += field.name + ": " +
               text::Printable(field.value, text::Keep::kAscii, text::Shown::kHexEscape) + "\n";
    return out;
}

std::string JsonMembers(const std::vector<ReportField>& fields, const std::string& indent) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += (i ? ",\n" : "") + indent + JsonString(fields[i].name) + ": ";
        out += fields[i].number ? fields[i].value : JsonString(fields[i].value);
    }
    return out;
}

std::string JsonReport(const std::vector<ReportField>& fields) {
    return "{\n" + JsonMembers(fields, "  ") + "\n}\n";
}

}  // namespace salvia_dropfile
