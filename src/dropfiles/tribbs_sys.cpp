// TRIBBS.SYS: 18 lines, read as they stand (not trimmed), so a blank before the caller's
// name stays in userName. Line 18 names the sysop and replaces the names from the door's
// configuration file.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_layout.h"

namespace dropfiles {
namespace {

using internal::Keep;
using internal::LineField;
using internal::NumberLine;
using internal::TextLine;
using internal::WriteSpeedOrZero;
using internal::WriteText;
using internal::YesNoLine;
using S = SessionInfo;

// The caller's name as it stands; the first name is what comes before its first blank.
void ReadName(std::string_view line, SessionInfo& session) {
    session.userName = std::string(line);
    if (const auto blank = line.find(' '); blank != std::string_view::npos) {
        session.userFirstName = std::string(line.substr(0, blank));
    }
}

// "0" is a caller at the console.
void ReadConnectSpeed(std::string_view line, SessionInfo& session) {
    session.connectSpeed = line == "0" ? std::string("LOCAL") : std::string(line);
}

// "0": the same as the connect speed (line 13, read before it).
void ReadLockedSpeed(std::string_view line, SessionInfo& session) {
    session.lockedSpeed = line == "0" ? session.connectSpeed : std::string(line);
}

// The sysop's name, trimmed; with a blank in it, also the first and the last name.
void ReadSysop(std::string_view line, SessionInfo& session) {
    session.sysopName = std::string(text::Trim(line));
    if (const auto blank = session.sysopName.find(' '); blank != std::string::npos) {
        session.sysopFirstName = session.sysopName.substr(0, blank);
        session.sysopLastName = session.sysopName.substr(blank + 1);
    }
}

// What the format does not carry.
void AfterLines(const text::CivilTime& now, SessionInfo& session) {
    session.localScreenOn = -1;
    internal::SetLogonFromClock(now, session);
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

constexpr LineField kLines[] = {
    NumberLine<&S::userRecordNumber>(1),
    {2, Keep::kNothing, ReadName, WriteText<&S::userName>},
    TextLine<&S::password>(3),
    NumberLine<&S::securityLevel>(4),
    {5, Keep::kNothing, internal::ReadTrimmed<&S::expertMode>, WriteText<&S::expertMode>},
    YesNoLine<&S::ansiOn>(6),
    internal::TimeLeftLine(7),
    TextLine<&S::homePhone>(8),
    TextLine<&S::userCity>(9),
    TextLine<&S::birthDate>(10),
    NumberLine<&S::nodeNumber>(11),
    NumberLine<&S::comPort>(12),
    {13, Keep::kNothing, ReadConnectSpeed, WriteSpeedOrZero<&S::connectSpeed>},
    {14, Keep::kNothing, ReadLockedSpeed, WriteSpeedOrZero<&S::lockedSpeed>},
    internal::KeptLine(15),
    YesNoLine<&S::errorCorrected>(16),
    TextLine<&S::dropBbsName>(17),
    {18, Keep::kNothing, ReadSysop, WriteText<&S::sysopName>},
};

constexpr internal::TextLayout kLayout{
    kTribbsSys, 18, internal::Trimming::kAsRead, kLines, nullptr, AfterLines,
};
static_assert(internal::CoversEveryLine(kLayout));

}  // namespace

void ReadTribbs(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    internal::ReadLines(kLayout, bytes, now, session);
}

std::string WriteTribbs(const SessionInfo& session) {
    return internal::WriteLines(kLayout, session);
}

}  // namespace dropfiles
