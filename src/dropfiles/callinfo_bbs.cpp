// CALLINFO.BBS: 36 lines, trimmed. Line 2 codes the connect speed as one digit; lines 31 to
// 36 are newer additions, taken only when the BBS filled them. The lines the door keeps go
// back as they came.

#include <array>
#include <utility>

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_format.h"
#include "text/basic_number.h"
#include "text/casing.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

using internal::Flag;

constexpr int kLines = 36;

// Line 2's codes and the speeds they stand for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSpeedCodes{{
    {"0", "2400"},
    {"1", "300"},
    {"2", "1200"},
    {"3", "9600"},
    {"4", "19200"},
    {"5", "LOCAL"},
}};

// The speed a line-2 code stands for; any other text is taken as it is.
std::string SpeedOfCode(std::string_view code) {
    for (const auto& [c, speed] : kSpeedCodes) {
        if (c == code) return std::string(speed);
    }
    return std::string(code);
}

// The code of a speed. A speed the table does not have is one the reader took unchanged from
// line 2, so it goes back unchanged.
std::string CodeOfSpeed(std::string_view speed) {
    for (const auto& [code, s] : kSpeedCodes) {
        if (s == speed) return std::string(code);
    }
    return std::string(speed);
}

}  // namespace

void ReadCallinfo(std::string_view bytes, SessionInfo& session) {
    session.dropFileType = kCallinfoBbs;
    const internal::DropLines line(bytes, kLines, internal::Trimming::kTrimBlanks);
    session.kept.lines.clear();
    for (int n : {10, 11, 16, 18, 24, 27, 28})
        line.Keep(n, session);

    session.userName = line[1];
    session.connectSpeed = SpeedOfCode(line[2]);
    if (line[2] == "5") session.localMode = 1;
    session.userCity = line[3];
    session.securityLevel = text::ValInt32(line[4]);
    session.minutesLeft = text::ValInt16(line[5]);
    session.graphicsMode = line[6];
    session.colorOn = Flag(line[6] == "COLOR");
    session.password = line[7];
    session.userRecordNumber = text::ValInt16(line[8]);
    session.logonTime = std::string(text::Trim(internal::Left(line[11], 5)));
    session.logonMinute = internal::MinuteOfHourMinute(session.logonTime);
    session.conferences = line[12];
    session.filesToday = text::ValInt32(line[13]);
    session.downloadKLimit = text::ValInt32(line[14]);
    session.downloadKToday = text::ValInt32(line[15]);
    session.homePhone = line[17];
    session.lastCallDate = internal::ReplaceAll(internal::Left(line[18], 8), '/', '-');
    session.expertMode = line[19];
    session.protocol = line[20];
    session.lastScanDate = line[21];
    session.timesOn = text::ValInt16(line[22]);
    session.screenLines = text::ValInt16(line[23]);
    session.uploads = text::ValInt32(line[25]);
    session.downloads = text::ValInt32(line[26]);
    if (text::ToUpper(line[28]) == "LOCAL") {
        session.connectSpeed = "LOCAL";
        session.localMode = 1;
    }
    session.comPortText = line[29];
    internal::ApplyPortRule(session);
    session.birthDate = line[30];

    session.nodeNumber = 1;
    if (!line[31].empty()) session.lockedSpeed = line[31];
    for (int n : {32, 33, 34, 36}) {
        if (!line[n].empty()) line.Keep(n, session);
    }
    if (!line[33].empty() && line[33].find("MNP") != std::string::npos) session.errorCorrected = -1;
    if (!line[35].empty()) session.nodeNumber = std::max<std::int16_t>(text::ValInt16(line[35]), 1);
    session.localScreenOn = -1;
}

std::string WriteCallinfo(const SessionInfo& session) {
    internal::LineWriter out;
    out.Text(session.userName);
    out.Text(CodeOfSpeed(session.connectSpeed));
    out.Text(session.userCity);
    out.Number(session.securityLevel);
    out.Number(session.timeLeft);
    out.Text(session.graphicsMode);
    out.Text(session.password);
    out.Number(session.userRecordNumber);
    out.Number(session.minutesUsed);
    out.Kept(session, 10);
    out.Kept(session, 11);
    out.Text(session.conferences);
    out.Number(session.filesToday);
    out.Number(session.downloadKLimit);
    out.Number(session.downloadKToday);
    out.KeptNumber32(session, 16);
    out.Text(session.homePhone);
    out.Kept(session, 18);
    out.Text(session.expertMode);
    out.Text(session.protocol);
    out.Text(session.lastScanDate);
    out.Number(session.timesOn);
    out.Number(session.screenLines);
    out.Kept(session, 24);
    out.Number(session.uploads);
    out.Number(session.downloads);
    out.Kept(session, 27);
    out.Kept(session, 28);
    out.Text(session.comPortText);
    out.Text(session.birthDate);
    out.Text(session.lockedSpeed);
    out.Kept(session, 32);
    out.Kept(session, 33);
    out.Kept(session, 34);
    out.Number(session.nodeNumber);
    out.Kept(session, 36);
    return out.Take();
}

}  // namespace dropfiles
