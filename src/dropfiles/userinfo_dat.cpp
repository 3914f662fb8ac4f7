// USERINFO.DAT: 19 lines, trimmed, read after the DOOR.SYS beside it; every line is taken, so
// an empty or missing line replaces what DOOR.SYS gave. Only this file is written back.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_format.h"
#include "text/basic_number.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

// Line numbers below run from 1 to this count.
constexpr int kLines = 19;

}  // namespace

// Lines without a session field of their own are kept under their numbers, so that WriteUserinfo
// can put them back.
void ReadUserinfo(std::string_view bytes, SessionInfo& session) {
    session.dropFileType = kUserinfoDat;
    const internal::DropLines line(bytes, kLines, internal::Trimming::kTrimBlanks);
    // Cleared first, or lines kept by an earlier read could be written back under the same
    // numbers.
    session.kept.lines.clear();
    for (int n : {3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18})
        line.Keep(n, session);

    session.userName = line[1];
    session.connectSpeed = line[2];
    session.errorCorrected = internal::Flag(line[5] == "Y");
    session.logonTime = std::string(text::Trim(internal::Left(line[6], 5)));
    session.logonMinute = internal::MinuteOfHourMinute(session.logonTime);
    session.minutesLeft = text::ValInt16(line[8]);
    session.userAlias = line[15];
    session.lastScanDate = line[19];
}

std::string WriteUserinfo(const SessionInfo& session) {
    internal::LineWriter out;
    out.Text(session.userName);
    out.Text(session.connectSpeed);
    out.Kept(session, 3);
    out.Kept(session, 4);
    out.YesNo(session.errorCorrected);
    out.Kept(session, 6);
    out.Kept(session, 7);
    out.Number(session.timeLeft);
    out.Kept(session, 9);
    out.KeptNumber16(session, 10);
    out.KeptNumber16(session, 11);
    out.Kept(session, 12);
    out.KeptNumber16(session, 13);
    out.Kept(session, 14);
    out.Text(session.userAlias);
    out.Kept(session, 16);
    out.KeptNumber32(session, 17);
    out.KeptNumber32(session, 18);
    out.Text(text::Trim(session.lastScanDate));
    return out.Take();
}

}  // namespace dropfiles
