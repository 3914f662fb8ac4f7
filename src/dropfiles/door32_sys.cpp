// DOOR32.SYS: 11 lines, trimmed, as Linux and Windows BBS hosts write it for doors of today.
//   1 comm type: 0 local, 1 serial, 2 telnet     7 the caller's alias
//   2 the comm or socket handle (-1: none)       8 security level
//   3 baud rate                                  9 minutes left
//   4 the BBS software's name and version       10 emulation: 0 ASCII, 1 ANSI, 2 Avatar,
//   5 the caller's record number                    3 RIP, 4 Max Graphics
//   6 the caller's real name                    11 node number
// Read only: no host reads it back, so the visit's end leaves it as the BBS wrote it.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_format.h"
#include "text/basic_number.h"

namespace dropfiles {
namespace {

constexpr int kLines = 11;

// The emulations that speak ANSI: ANSI itself, RIP and Max Graphics (Avatar is its own code).
bool SpeaksAnsi(std::int16_t emulation) {
    return emulation == 1 || emulation == 3 || emulation == 4;
}

}  // namespace

void ReadDoor32Sys(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    session.dropFileType = kDoor32Sys;
    const internal::DropLines line(bytes, kLines, internal::Trimming::kTrimBlanks);
    session.kept.lines.clear();

    session.commType = text::ValInt16(line[1]);
    session.commHandle = line[2].empty() ? -1 : text::ValInt32(line[2]);
    session.lockedSpeed = line[3];
    // A local line is the sysop at the console, unless the door's command line says otherwise
    // (start-up decides that: /FD).
    session.connectSpeed = session.commType == 0 ? "LOCAL" : line[3];
    session.comPort = session.commType == 1 ? 1 : 0;
    session.comPortText = session.commType == 1 ? "COM1" : "";
    session.dropBbsName = line[4];
    session.userRecordNumber = text::ValInt16(line[5]);
    session.userName = line[6];
    session.userAlias = line[7];
    session.securityLevel = text::ValInt32(line[8]);
    session.minutesLeft = text::ValInt16(line[9]);
    session.graphicsMode = line[10];
    const std::int16_t emulation = text::ValInt16(line[10]);
    session.ansiOn = internal::Flag(SpeaksAnsi(emulation));
    session.colorOn = internal::Flag(SpeaksAnsi(emulation));
    session.nodeNumber = text::ValInt16(line[11]);

    session.localScreenOn = -1;
    session.timesOn = 1;
    internal::SetLogonFromClock(now, session);
}

}  // namespace dropfiles
