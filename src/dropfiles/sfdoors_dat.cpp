// SFDOORS.DAT: 33 lines, trimmed. Line 15 is the logon time in seconds after midnight; line
// 33 is a newer addition, written back only when the BBS filled it.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_format.h"
#include "text/basic_number.h"
#include "text/casing.h"

namespace dropfiles {
namespace {

using internal::Flag;

constexpr int kLines = 33;

// Accepts "True" or "true" as well; the lines come already trimmed from DropLines.
bool IsTrue(std::string_view line) {
    return text::ToUpper(line) == "TRUE";
}

// Seconds after midnight as hours ":" minutes, without leading zeros: 3725 gives "1:2".
std::string HourMinuteOfSeconds(std::int32_t seconds) {
    return std::to_string(seconds / 3600) + ":" + std::to_string(seconds % 3600 / 60);
}

}  // namespace

void ReadSfdoors(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    session.dropFileType = kSfdoorsDat;
    session.localScreenOn = -1;
    session.lastCallDate = text::ShortDateText(now);
    internal::SetLogonFromClock(now, session);
    session.timesOn = 1;

    const internal::DropLines line(bytes, kLines, internal::Trimming::kTrimBlanks);
    // Lines left from an earlier read would otherwise be written into this file.
    session.kept.lines.clear();
    // These are the lines WriteSfdoors takes from session.kept. A number missing here would lose
    // the BBS's text, since Line gives empty text for it.
    for (int n : {8, 9, 10, 15, 16, 17, 18, 19, 20, 22, 23, 25, 33})
        line.Keep(n, session);

    session.userRecordNumber = text::ValInt16(line[1]);
    session.userName = line[2];
    session.password = line[3];
    session.userFirstName = line[4];
    // Zero means a local caller; WriteSfdoors turns "LOCAL" back into "0".
    session.connectSpeed = text::ValInt32(line[5]) == 0 ? std::string("LOCAL") : line[5];
    session.comPort = text::ValInt16(line[6]);
    session.minutesLeft = text::ValInt16(line[7]);
    // Other text leaves both flags as they were.
    if (IsTrue(line[10])) {
        session.ansiOn = -1;
        session.colorOn = -1;
    }
    session.securityLevel = text::ValInt32(line[11]);
    session.uploads = text::ValInt32(line[12]);
    session.downloads = text::ValInt32(line[13]);
    session.timeLimit = text::ValInt16(line[14]);
    session.logonTime = HourMinuteOfSeconds(text::ValInt32(line[15]));
    session.errorCorrected = Flag(IsTrue(line[21]));
    session.nodeNumber = text::ValInt16(line[24]);
    session.filesToday = text::ValInt32(line[26]);
    session.downloadKLimit = text::ValInt32(line[27]);
    session.downloadKToday = text::ValInt32(line[28]);
    session.uploadK = text::ValInt32(line[29]);
    session.downloadK = text::ValInt32(line[30]);
    session.homePhone = line[31];
    session.userCity = line[32];
}

// The order of the calls is the file's line order, so adding or moving one shifts the lines after
// it.
std::string WriteSfdoors(const SessionInfo& session) {
    internal::LineWriter out;
    out.Number(session.userRecordNumber);
    out.Text(session.userName);
    out.Text(session.password);
    out.Text(session.userFirstName);
    out.Text(session.connectSpeed == "LOCAL" ? "0" : session.connectSpeed);
    out.Number(session.comPort);
    out.Number(session.timeLeft);
    out.KeptNumber32(session, 8);
    out.Kept(session, 9);
    out.Kept(session, 10);
    out.Number(session.securityLevel);
    out.Number(session.uploads);
    out.Number(session.downloads);
    out.Number(session.timeLimit);
    // Written from the kept seconds because logonTime has lost them: "1:2" could be 3720 or 3725.
    out.KeptNumber32(session, 15);
    out.KeptNumber32(session, 16);
    for (int n = 17; n <= 20; ++n)
        out.Kept(session, n);
    out.Text(session.errorCorrected ? "TRUE" : "FALSE");
    out.Kept(session, 22);
    out.Kept(session, 23);
    out.Number(session.nodeNumber);
    out.KeptNumber32(session, 25);
    out.Number(session.filesToday);
    out.Number(session.downloadKLimit);
    out.Number(session.downloadKToday);
    out.Number(session.uploadK);
    out.Number(session.downloadK);
    out.Text(session.homePhone);
    out.Text(session.userCity);
    if (!session.kept.Line(33).empty()) out.Kept(session, 33);
    return out.Take();
}

}  // namespace dropfiles
