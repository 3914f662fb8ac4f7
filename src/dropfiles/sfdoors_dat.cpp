// SFDOORS.DAT: 33 lines, trimmed. Line 15 is the logon time in seconds after midnight; line
// 33 is a newer addition, written back only when the BBS filled it.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_layout.h"
#include "text/casing.h"

namespace dropfiles {
namespace {

using internal::Flag;
using internal::Keep;
using internal::KeptLine;
using internal::LineField;
using internal::NumberLine;
using internal::TextLine;
using S = SessionInfo;

// Accepts "True" or "true" as well; the lines come already trimmed from DropLines.
bool IsTrue(std::string_view line) {
    return text::ToUpper(line) == "TRUE";
}

// The line, or "LOCAL" when the number in it is 0.
void ReadSpeed(std::string_view line, SessionInfo& session) {
    session.connectSpeed = text::ValInt32(line) == 0 ? std::string("LOCAL") : std::string(line);
}

// "TRUE" in any case: an ANSI caller.
void ReadAnsi(std::string_view line, SessionInfo& session) {
    if (!IsTrue(line)) return;
    session.ansiOn = -1;
    session.colorOn = -1;
}

// Seconds after midnight as hours ":" minutes, without leading zeros: 3725 gives "1:2". The
// logon minute stays the clock's.
void ReadLogonSeconds(std::string_view line, SessionInfo& session) {
    const std::int32_t seconds = text::ValInt32(line);
    session.logonTime = std::to_string(seconds / 3600) + ":" + std::to_string(seconds % 3600 / 60);
}

void ReadErrorCorrection(std::string_view line, SessionInfo& session) {
    session.errorCorrected = Flag(IsTrue(line));
}

std::string WriteErrorCorrection(const SessionInfo& session, int) {
    return session.errorCorrected ? "TRUE" : "FALSE";
}

// What the format does not carry, and the clock's logon time until line 15 gives its own.
void BeforeLines(const text::CivilTime& now, SessionInfo& session) {
    session.localScreenOn = -1;
    session.lastCallDate = text::ShortDateText(now);
    internal::SetLogonFromClock(now, session);
    session.timesOn = 1;
}

constexpr LineField kLines[] = {
    NumberLine<&S::userRecordNumber>(1),
    TextLine<&S::userName>(2),
    TextLine<&S::password>(3),
    TextLine<&S::userFirstName>(4),
    {5, Keep::kNothing, ReadSpeed, internal::WriteSpeedOrZero<&S::connectSpeed>},
    NumberLine<&S::comPort>(6),  // taken whatever its value
    internal::TimeLeftLine(7),
    KeptLine(8, Keep::kNumber32),
    KeptLine(9),
    {10, Keep::kText, ReadAnsi},
    NumberLine<&S::securityLevel>(11),
    NumberLine<&S::uploads>(12),
    NumberLine<&S::downloads>(13),
    NumberLine<&S::timeLimit>(14),
    {15, Keep::kNumber32, ReadLogonSeconds},
    KeptLine(16, Keep::kNumber32),
    KeptLine(17),
    KeptLine(18),
    KeptLine(19),
    KeptLine(20),
    {21, Keep::kNothing, ReadErrorCorrection, WriteErrorCorrection},
    KeptLine(22),
    KeptLine(23),
    NumberLine<&S::nodeNumber>(24),
    KeptLine(25, Keep::kNumber32),
    NumberLine<&S::filesToday>(26),
    NumberLine<&S::downloadKLimit>(27),
    NumberLine<&S::downloadKToday>(28),
    NumberLine<&S::uploadK>(29),
    NumberLine<&S::downloadK>(30),
    TextLine<&S::homePhone>(31),
    TextLine<&S::userCity>(32),
    KeptLine(33, Keep::kText, internal::Presence::kWhileKept),  // written only when not empty
};

constexpr internal::TextLayout kLayout{
    kSfdoorsDat, 33, internal::Trimming::kTrimBlanks, kLines, BeforeLines,
};
static_assert(internal::CoversEveryLine(kLayout));

}  // namespace

void ReadSfdoors(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    internal::ReadLines(kLayout, bytes, now, session);
}

std::string WriteSfdoors(const SessionInfo& session) {
    return internal::WriteLines(kLayout, session);
}

}  // namespace dropfiles
