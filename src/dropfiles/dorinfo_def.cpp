// DORINFOx.DEF: 13 lines, trimmed; the x of the name is the node. Lines 5 (speed and line
// settings), 6 and 13 are kept. The security level and the time left go back with a blank
// before a number that is not negative, as BASIC prints numbers: this format alone has it.

#include <algorithm>

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_format.h"
#include "text/basic_number.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

constexpr int kLines = 13;

// The number in the x of DORINFOx.DEF: the 8th of the last 12 characters of the path; 1 when
// there is none.
std::int16_t NodeOfName(std::string_view path) {
    const std::int16_t node = text::ValInt16(internal::Mid(internal::Right(path, 12), 8, 1));
    return std::max<std::int16_t>(node, 1);
}

}  // namespace

void ReadDorinfo(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    session.dropFileType = kDorinfoDef;
    const internal::DropLines line(bytes, kLines, internal::Trimming::kTrimBlanks);
    session.kept.lines.clear();
    for (int n : {5, 6, 13})
        line.Keep(n, session);

    session.dropBbsName = line[1];
    session.dropSysopFirstName = line[2];
    session.dropSysopLastName = line[3];
    session.comPortText = line[4];
    if (const auto blank = line[5].find(' '); blank != std::string::npos) {
        session.connectSpeed = line[5].substr(0, blank);
    }
    const std::int16_t port = internal::PortNumber(session.comPortText);
    if (port >= 1 && port <= 15) {
        session.comPort = port;
        session.localMode = 0;
    } else {
        session.comPort = 0;
        session.localMode = 1;
        session.connectSpeed = "LOCAL";
    }
    session.userFirstName = line[7];
    session.userLastName = line[8];
    session.userCity = line[9];
    session.graphicsMode = line[10];
    session.colorOn = internal::Flag(line[10] != "0");
    session.securityLevel = text::ValInt32(line[11]);
    session.minutesLeft = text::ValInt16(line[12]);
    session.userName = session.userFirstName + " " + session.userLastName;

    session.nodeNumber = NodeOfName(session.dropFilePath);
    session.localScreenOn = -1;
    session.lockedSpeed = session.connectSpeed;
    internal::SetLogonFromClock(now, session);
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

std::string WriteDorinfo(const SessionInfo& session) {
    internal::LineWriter out;
    out.Text(text::Trim(session.dropBbsName));
    out.Text(session.dropSysopFirstName);
    out.Text(session.dropSysopLastName);
    out.Text(session.localMode ? "COM0" : session.comPortText);
    out.Kept(session, 5);
    out.Kept(session, 6);
    out.Text(session.userFirstName);
    out.Text(session.userLastName);
    out.Text(session.userCity);
    out.Text(session.graphicsMode);
    out.Text(text::Str(session.securityLevel));
    out.Text(text::Str(session.timeLeft));
    if (!session.kept.Line(13).empty()) out.Kept(session, 13);
    return out.Take();
}

}  // namespace dropfiles
