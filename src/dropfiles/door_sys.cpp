// DOOR.SYS: up to 52 lines, one value a line, trimmed. The door keeps lines 2 (the speed as
// the BBS wrote it), 3, 18, 33, 34, 37, 39, 40 and 45 and writes them back as they came; the
// file goes back with as many lines as its class had: 32 when line 33 was empty, 33 when
// line 34 was, otherwise all 52.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_layout.h"
#include "text/casing.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

using internal::Flag;
using internal::Keep;
using internal::KeptLine;
using internal::LineField;
using internal::NumberLine;
using internal::Presence;
using internal::ReadText;
using internal::TextLine;
using internal::WriteText;
using internal::YesNoLine;
using S = SessionInfo;

// "12/21/94" and "12-21-1994" both become "12-21-94": characters 1-2, 4-5 and the last two.
void ReadLastCallDate(std::string_view line, SessionInfo& session) {
    session.lastCallDate.clear();
    if (line.empty()) return;  // no date is no date, not "--"
    session.lastCallDate = std::string(internal::Left(line, 2)) + "-" +
                           std::string(internal::Mid(line, 4, 2)) + "-" +
                           std::string(internal::Right(line, 2));
}

// The graphics setting upper-cased; colour for "GR" and "RIP".
void ReadGraphics(std::string_view line, SessionInfo& session) {
    session.graphicsMode = text::ToUpper(line);
    session.colorOn = Flag(session.graphicsMode == "GR" || session.graphicsMode == "RIP");
}

std::string WriteLastConference(const SessionInfo& session, int) {
    return std::string(text::TrimLeft(session.lastConference));
}

void ReadLogonTime(std::string_view line, SessionInfo& session) {
    session.logonTime = std::string(line);
    session.logonMinute = internal::MinuteOfHourMinute(session.logonTime);
}

// The port from line 1 ("LOCAL" standing for "COM0:"), and the clock's logon time when line 44
// gave none.
void AfterLines(const text::CivilTime& now, SessionInfo& session) {
    if (text::ToUpper(session.comPortText) == "LOCAL") session.comPortText = "COM0:";
    internal::ApplyPortRule(session);
    if (session.logonTime.empty()) internal::SetLogonFromClock(now, session);
}

constexpr LineField kLines[] = {
    TextLine<&S::comPortText>(1),
    {2, Keep::kText, ReadText<&S::connectSpeed>},  // the speed goes back as the BBS wrote it
    KeptLine(3, Keep::kNumber16),
    NumberLine<&S::nodeNumber>(4),
    TextLine<&S::lockedSpeed>(5),
    YesNoLine<&S::localScreenOn>(6),
    YesNoLine<&S::printerOn>(7),
    YesNoLine<&S::pageBell>(8),
    YesNoLine<&S::callerAlarm>(9),
    TextLine<&S::userName>(10),
    TextLine<&S::userCity>(11),
    TextLine<&S::homePhone>(12),
    TextLine<&S::dataPhone>(13),
    TextLine<&S::password>(14),
    NumberLine<&S::securityLevel>(15),
    NumberLine<&S::timesOn>(16),
    {17, Keep::kNothing, ReadLastCallDate, WriteText<&S::lastCallDate>},
    KeptLine(18),  // seconds left
    internal::TimeLeftLine(19),
    {20, Keep::kNothing, ReadGraphics, WriteText<&S::graphicsMode>},
    NumberLine<&S::screenLines>(21),
    TextLine<&S::expertMode>(22),
    TextLine<&S::conferences>(23),
    {24, Keep::kNothing, ReadText<&S::lastConference>, WriteLastConference},
    TextLine<&S::expirationDate>(25),
    NumberLine<&S::userRecordNumber>(26),
    TextLine<&S::protocol>(27),
    NumberLine<&S::uploads>(28),
    NumberLine<&S::downloads>(29),
    NumberLine<&S::downloadKToday>(30),
    NumberLine<&S::downloadKLimit>(31),
    TextLine<&S::birthDate>(32),
    // The main and the general directory: the file ends before the first that is empty.
    KeptLine(33, Keep::kText, Presence::kWhileKept),
    KeptLine(34, Keep::kText, Presence::kWhileKept),
    TextLine<&S::dropSysopName>(35),
    TextLine<&S::userAlias>(36),
    KeptLine(37),  // event time
    YesNoLine<&S::errorCorrected>(38),
    KeptLine(39),
    KeptLine(40),  // record locking
    NumberLine<&S::defaultColor>(41),
    NumberLine<&S::timeCredits>(42),
    TextLine<&S::lastScanDate>(43),
    {44, Keep::kNothing, ReadLogonTime, WriteText<&S::logonTime>},
    KeptLine(45),  // time of the last call
    NumberLine<&S::maxDailyFiles>(46),
    NumberLine<&S::filesToday>(47),
    NumberLine<&S::uploadK>(48),
    NumberLine<&S::downloadK>(49),
    TextLine<&S::userComment>(50),
    NumberLine<&S::doorsOpened>(51),
    NumberLine<&S::messagesLeft>(52),
};

constexpr internal::TextLayout kLayout{
    kDoorSys, 52, internal::Trimming::kTrimBlanks, kLines, nullptr, AfterLines,
};
static_assert(internal::CoversEveryLine(kLayout));

}  // namespace

void ReadDoorSys(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    internal::ReadLines(kLayout, bytes, now, session);
}

std::string WriteDoorSys(const SessionInfo& session) {
    return internal::WriteLines(kLayout, session);
}

}  // namespace dropfiles
