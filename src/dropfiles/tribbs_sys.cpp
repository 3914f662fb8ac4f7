// TRIBBS.SYS: 18 lines, read as they stand (not trimmed), so a blank before the caller's
// name stays in userName. Line 18 names the sysop and replaces the names from the door's
// configuration file.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_format.h"
#include "text/basic_number.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

using internal::Flag;

constexpr int kLines = 18;

// Trims because this format's lines are kept as read. A small "y" counts as no.
bool IsYes(std::string_view line) {
    return text::Trim(line) == "Y";
}

// A speed of "LOCAL" is written as "0".
std::string SpeedText(const std::string& speed) {
    return speed == "LOCAL" ? "0" : speed;
}

}  // namespace

// Takes the lines by number, then sets what the file does not carry, such as the logon time. That
// comes from the clock, so minutesUsed counts from this reading.
void ReadTribbs(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    session.dropFileType = kTribbsSys;
    const internal::DropLines line(bytes, kLines, internal::Trimming::kAsRead);
    session.kept.lines.clear();
    // The one line that goes back as read; the others are rebuilt from session fields.
    line.Keep(15, session);

    session.userRecordNumber = text::ValInt16(line[1]);
    session.userName = line[2];
    // A name without a blank leaves userFirstName as it was.
    if (const auto blank = line[2].find(' '); blank != std::string::npos) {
        session.userFirstName = line[2].substr(0, blank);
    }
    session.password = line[3];
    session.securityLevel = text::ValInt32(line[4]);
    session.expertMode = std::string(text::Trim(line[5]));
    session.ansiOn = Flag(IsYes(line[6]));
    session.minutesLeft = text::ValInt16(line[7]);
    session.homePhone = line[8];
    session.userCity = line[9];
    session.birthDate = line[10];
    session.nodeNumber = text::ValInt16(line[11]);
    session.comPort = text::ValInt16(line[12]);
    session.connectSpeed = line[13] == "0" ? std::string("LOCAL") : line[13];
    // Must follow connectSpeed, which stands in for a locked speed of "0": "2400" and "0" give
    // 2400 for both, while two zeros give "LOCAL" for both.
    session.lockedSpeed = line[14] == "0" ? session.connectSpeed : line[14];
    session.errorCorrected = Flag(IsYes(line[16]));
    session.dropBbsName = line[17];

    session.sysopName = std::string(text::Trim(line[18]));
    // Splits at the first blank, so "MARY ANN SMITH" becomes "MARY" and "ANN SMITH". A single word
    // replaces sysopName but leaves the first and last names alone.
    if (const auto blank = session.sysopName.find(' '); blank != std::string::npos) {
        session.sysopFirstName = session.sysopName.substr(0, blank);
        session.sysopLastName = session.sysopName.substr(blank + 1);
    }

    session.localScreenOn = -1;
    internal::SetLogonFromClock(now, session);
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

std::string WriteTribbs(const SessionInfo& session) {
    internal::LineWriter out;
    out.Number(session.userRecordNumber);
    out.Text(session.userName);
    out.Text(session.password);
    out.Number(session.securityLevel);
    out.Text(session.expertMode);
    out.YesNo(session.ansiOn);
    out.Number(session.timeLeft);
    out.Text(session.homePhone);
    out.Text(session.userCity);
    out.Text(session.birthDate);
    out.Number(session.nodeNumber);
    out.Number(session.comPort);
    out.Text(SpeedText(session.connectSpeed));
    out.Text(SpeedText(session.lockedSpeed));
    out.Kept(session, 15);
    out.YesNo(session.errorCorrected);
    out.Text(session.dropBbsName);
    out.Text(session.sysopName);
    return out.Take();
}

}  // namespace dropfiles
