// DOOR32.SYS: 11 lines, trimmed, as Linux and Windows BBS hosts write it for doors of today.
//   1 comm type: 0 local, 1 serial, 2 telnet     7 the caller's alias
//   2 the comm or socket handle (-1: none)       8 security level
//   3 baud rate                                  9 minutes left
//   4 the BBS software's name and version       10 emulation: 0 ASCII, 1 ANSI, 2 Avatar,
//   5 the caller's record number                    3 RIP, 4 Max Graphics
//   6 the caller's real name                    11 node number
// Read only: no host reads it back, so the visit's end leaves it as the BBS wrote it.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_layout.h"

namespace dropfiles {
namespace {

using internal::Keep;
using internal::LineField;
using internal::ReadNumber;
using internal::ReadText;
using S = SessionInfo;

// The emulations that speak ANSI: ANSI itself, RIP and Max Graphics (Avatar is its own code).
bool SpeaksAnsi(std::int16_t emulation) {
    return emulation == 1 || emulation == 3 || emulation == 4;
}

void ReadHandle(std::string_view line, SessionInfo& session) {
    session.commHandle = line.empty() ? -1 : text::ValInt32(line);
}

void ReadEmulation(std::string_view line, SessionInfo& session) {
    session.graphicsMode = std::string(line);
    const std::int16_t emulation = text::ValInt16(line);
    session.ansiOn = internal::Flag(SpeaksAnsi(emulation));
    session.colorOn = internal::Flag(SpeaksAnsi(emulation));
}

// The connection from the comm type, and what the format does not carry.
void AfterLines(const text::CivilTime& now, SessionInfo& session) {
    // A local line is the sysop at the console, unless the door's command line says otherwise
    // (start-up decides that: /FD).
    session.connectSpeed = session.commType == 0 ? "LOCAL" : session.lockedSpeed;
    session.comPort = session.commType == 1 ? 1 : 0;
    session.comPortText = session.commType == 1 ? "COM1" : "";
    session.localScreenOn = -1;
    session.timesOn = 1;
    internal::SetLogonFromClock(now, session);
}

constexpr LineField kLines[] = {
    {1, Keep::kNothing, ReadNumber<&S::commType>},
    {2, Keep::kNothing, ReadHandle},
    {3, Keep::kNothing, ReadText<&S::lockedSpeed>},
    {4, Keep::kNothing, ReadText<&S::dropBbsName>},
    {5, Keep::kNothing, ReadNumber<&S::userRecordNumber>},
    {6, Keep::kNothing, ReadText<&S::userName>},
    {7, Keep::kNothing, ReadText<&S::userAlias>},
    {8, Keep::kNothing, ReadNumber<&S::securityLevel>},
    {9, Keep::kNothing, ReadNumber<&S::minutesLeft>},
    {10, Keep::kNothing, ReadEmulation},
    {11, Keep::kNothing, ReadNumber<&S::nodeNumber>},
};

constexpr internal::TextLayout kLayout{
    kDoor32Sys, 11, internal::Trimming::kTrimBlanks, kLines, nullptr, AfterLines,
};
static_assert(internal::CoversEveryLine(kLayout));

}  // namespace

void ReadDoor32Sys(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    internal::ReadLines(kLayout, bytes, now, session);
}

}  // namespace dropfiles
