// DOOR.SYS: up to 52 lines, one value a line, trimmed. The door keeps lines 2 (the speed as
// the BBS wrote it), 3, 18, 33, 34, 37, 39, 40 and 45 and writes them back as they came; the
// file goes back with as many lines as its class had: 32 when line 33 was empty, 33 when
// line 34 was, otherwise all 52.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_format.h"
#include "text/basic_number.h"
#include "text/casing.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

using internal::DropLines;
using internal::Flag;

constexpr int kLines = 52;

// "12/21/94" and "12-21-1994" both become "12-21-94": characters 1-2, 4-5 and the last two.
std::string LastCallDate(std::string_view line) {
    if (line.empty()) return {};  // no date is no date, not "--"
    return std::string(internal::Left(line, 2)) + "-" + std::string(internal::Mid(line, 4, 2)) +
           "-" + std::string(internal::Right(line, 2));
}

void ReadIdentity(const DropLines& line, SessionInfo& session) {
    session.userName = line[10];
    session.userCity = line[11];
    session.homePhone = line[12];
    session.dataPhone = line[13];
    session.password = line[14];
    session.securityLevel = text::ValInt32(line[15]);
    session.timesOn = text::ValInt16(line[16]);
    session.lastCallDate = LastCallDate(line[17]);
}

void ReadAccount(const DropLines& line, SessionInfo& session) {
    session.minutesLeft = text::ValInt16(line[19]);
    // Upper-casing lets "gr" pass the colour test below, and it is also the form that goes back to
    // the file.
    session.graphicsMode = text::ToUpper(line[20]);
    session.colorOn = Flag(session.graphicsMode == "GR" || session.graphicsMode == "RIP");
    session.screenLines = text::ValInt16(line[21]);
    session.expertMode = line[22];
    session.conferences = line[23];
    session.lastConference = line[24];
    session.expirationDate = line[25];
    session.userRecordNumber = text::ValInt16(line[26]);
    session.protocol = line[27];
    session.uploads = text::ValInt32(line[28]);
    session.downloads = text::ValInt32(line[29]);
    session.downloadKToday = text::ValInt32(line[30]);
    session.downloadKLimit = text::ValInt32(line[31]);
    session.birthDate = line[32];
}

void ReadExtended(const DropLines& line, SessionInfo& session) {
    session.dropSysopName = line[35];
    session.userAlias = line[36];
    session.errorCorrected = Flag(line[38] == "Y");
    session.defaultColor = text::ValInt16(line[41]);
    session.timeCredits = text::ValInt16(line[42]);
    session.lastScanDate = line[43];
    session.logonTime = line[44];
    session.logonMinute = internal::MinuteOfHourMinute(session.logonTime);
    session.maxDailyFiles = text::ValInt32(line[46]);
    session.filesToday = text::ValInt32(line[47]);
    session.uploadK = text::ValInt32(line[48]);
    session.downloadK = text::ValInt32(line[49]);
    session.userComment = line[50];
    session.doorsOpened = text::ValInt16(line[51]);
    session.messagesLeft = text::ValInt32(line[52]);
}

}  // namespace

void ReadDoorSys(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    session.dropFileType = kDoorSys;
    const DropLines line(bytes, kLines, internal::Trimming::kTrimBlanks);
    // Lines kept from an earlier read must go first, because the writer both copies them back and
    // judges the file's length by them.
    session.kept.lines.clear();
    for (int n : {2, 3, 18, 33, 34, 37, 39, 40, 45})
        line.Keep(n, session);

    session.comPortText = line[1];
    session.connectSpeed = line[2];
    // This has to come before ApplyPortRule, which is handed only the session and so sees the
    // replaced text, not the word "LOCAL".
    if (text::ToUpper(session.comPortText) == "LOCAL") session.comPortText = "COM0:";
    internal::ApplyPortRule(session);

    session.nodeNumber = text::ValInt16(line[4]);
    session.lockedSpeed = line[5];
    // Only a capital "Y" turns one of these four switches on; "y", "N" or an empty line leaves it
    // off.
    session.localScreenOn = Flag(line[6] == "Y");
    session.printerOn = Flag(line[7] == "Y");
    session.pageBell = Flag(line[8] == "Y");
    session.callerAlarm = Flag(line[9] == "Y");
    ReadIdentity(line, session);
    ReadAccount(line, session);
    ReadExtended(line, session);
    if (session.logonTime.empty()) internal::SetLogonFromClock(now, session);
}

// Each call on out makes one line and the order of the calls is the line number, so adding,
// dropping or moving one shifts every line after it for the BBS that reads the file back.
std::string WriteDoorSys(const SessionInfo& session) {
    internal::LineWriter out;
    out.Text(session.comPortText);
    out.Kept(session, 2);
    out.KeptNumber16(session, 3);
    out.Number(session.nodeNumber);
    out.Text(session.lockedSpeed);
    out.YesNo(session.localScreenOn);
    out.YesNo(session.printerOn);
    out.YesNo(session.pageBell);
    out.YesNo(session.callerAlarm);
    out.Text(session.userName);
    out.Text(session.userCity);
    out.Text(session.homePhone);
    out.Text(session.dataPhone);
    out.Text(session.password);
    out.Number(session.securityLevel);
    out.Number(session.timesOn);
    out.Text(session.lastCallDate);
    out.Kept(session, 18);
    out.Number(session.timeLeft);
    out.Text(session.graphicsMode);
    out.Number(session.screenLines);
    out.Text(session.expertMode);
    out.Text(session.conferences);
    // Lines come in trimmed already, so this matters only for a value that was set after reading.
    out.Text(text::TrimLeft(session.lastConference));
    out.Text(session.expirationDate);
    out.Number(session.userRecordNumber);
    out.Text(session.protocol);
    out.Number(session.uploads);
    out.Number(session.downloads);
    out.Number(session.downloadKToday);
    out.Number(session.downloadKLimit);
    out.Text(session.birthDate);
    // 32 lines are out at this point. The test looks at the kept text from the BBS, not at session
    // values, so a short file stays short even if the session has since gained an alias or a logon
    // time.
    if (session.kept.Line(33).empty()) return out.Take();

    out.Kept(session, 33);
    if (session.kept.Line(34).empty()) return out.Take();

    // From here on all the remaining lines are written, empty ones included, since leaving one out
    // would move the later values to wrong line numbers.
    out.Kept(session, 34);
    out.Text(session.dropSysopName);
    out.Text(session.userAlias);
    out.Kept(session, 37);
    out.YesNo(session.errorCorrected);
    out.Kept(session, 39);
    out.Kept(session, 40);
    out.Number(session.defaultColor);
    out.Number(session.timeCredits);
    out.Text(session.lastScanDate);
    out.Text(session.logonTime);
    out.Kept(session, 45);
    out.Number(session.maxDailyFiles);
    out.Number(session.filesToday);
    out.Number(session.uploadK);
    out.Number(session.downloadK);
    out.Text(session.userComment);
    out.Number(session.doorsOpened);
    out.Number(session.messagesLeft);
    return out.Take();
}

}  // namespace dropfiles
