// DORINFOx.DEF: 13 lines, trimmed; the x of the name is the node. Lines 5 (speed and line
// settings), 6 and 13 are kept. The security level and the time left go back with a blank
// before a number that is not negative, as BASIC prints numbers: this format alone has it.

#include <algorithm>

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_layout.h"

namespace dropfiles {
namespace {

using internal::Keep;
using internal::KeptLine;
using internal::LineField;
using internal::ReadNumber;
using internal::ReadText;
using internal::TextLine;
using internal::WriteText;
using S = SessionInfo;

// The number in the x of DORINFOx.DEF: the 8th of the last 12 characters of the path; 1 when
// there is none.
std::int16_t NodeOfName(std::string_view path) {
    const std::int16_t node = text::ValInt16(internal::Mid(internal::Right(path, 12), 8, 1));
    return std::max<std::int16_t>(node, 1);
}

// "2400 BAUD,N,8,1": the connect speed is the part before the first blank, when there is one.
void ReadSpeedLine(std::string_view line, SessionInfo& session) {
    if (const auto blank = line.find(' '); blank != std::string_view::npos) {
        session.connectSpeed = std::string(line.substr(0, blank));
    }
}

void ReadGraphics(std::string_view line, SessionInfo& session) {
    session.graphicsMode = std::string(line);
    session.colorOn = internal::Flag(line != "0");
}

// A local session's port goes back as "COM0".
std::string WritePort(const SessionInfo& session, int) {
    return session.localMode ? "COM0" : session.comPortText;
}

// As BASIC prints a number: a blank before one that is not negative.
template <auto Member>
std::string WriteBasicNumber(const SessionInfo& session, int) {
    return text::Str(session.*Member);
}

// The port from line 4 (1 to 15, else a caller at the console), the caller's full name, the
// node from the file's name, and what the format does not carry.
void AfterLines(const text::CivilTime& now, SessionInfo& session) {
    const std::int16_t port = internal::PortNumber(session.comPortText);
    if (port >= 1 && port <= 15) {
        session.comPort = port;
        session.localMode = 0;
    } else {
        session.comPort = 0;
        session.localMode = 1;
        session.connectSpeed = "LOCAL";
    }
    session.userName = session.userFirstName + " " + session.userLastName;
    session.nodeNumber = NodeOfName(session.dropFilePath);
    session.localScreenOn = -1;
    session.lockedSpeed = session.connectSpeed;
    internal::SetLogonFromClock(now, session);
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

constexpr LineField kLines[] = {
    {1, Keep::kNothing, ReadText<&S::dropBbsName>, internal::WriteTrimmed<&S::dropBbsName>},
    TextLine<&S::dropSysopFirstName>(2),
    TextLine<&S::dropSysopLastName>(3),
    {4, Keep::kNothing, ReadText<&S::comPortText>, WritePort},
    {5, Keep::kText, ReadSpeedLine},
    KeptLine(6),
    TextLine<&S::userFirstName>(7),
    TextLine<&S::userLastName>(8),
    TextLine<&S::userCity>(9),
    {10, Keep::kNothing, ReadGraphics, WriteText<&S::graphicsMode>},
    {11, Keep::kNothing, ReadNumber<&S::securityLevel>, WriteBasicNumber<&S::securityLevel>},
    {12, Keep::kNothing, ReadNumber<&S::minutesLeft>, WriteBasicNumber<&S::timeLeft>},
    KeptLine(13, Keep::kText, internal::Presence::kWhileKept),  // written only when not empty
};

constexpr internal::TextLayout kLayout{
    kDorinfoDef, 13, internal::Trimming::kTrimBlanks, kLines, nullptr, AfterLines,
};
static_assert(internal::CoversEveryLine(kLayout));

}  // namespace

void ReadDorinfo(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    internal::ReadLines(kLayout, bytes, now, session);
}

std::string WriteDorinfo(const SessionInfo& session) {
    return internal::WriteLines(kLayout, session);
}

}  // namespace dropfiles
