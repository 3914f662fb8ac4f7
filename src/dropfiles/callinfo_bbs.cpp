// CALLINFO.BBS: 36 lines, trimmed. Line 2 codes the connect speed as one digit; lines 31 to
// 36 are newer additions, taken only when the BBS filled them. The lines the door keeps go
// back as they came.

#include <algorithm>
#include <array>
#include <utility>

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
using internal::WriteNumber;
using internal::WriteText;
using S = SessionInfo;

// Line 2's codes and the speeds they stand for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSpeedCodes{{
    {"0", "2400"},
    {"1", "300"},
    {"2", "1200"},
    {"3", "9600"},
    {"4", "19200"},
    {"5", "LOCAL"},
}};

// The speed a line-2 code stands for; any other text is taken as it is. "5" is a caller at
// the console.
void ReadSpeedCode(std::string_view code, SessionInfo& session) {
    session.connectSpeed = std::string(code);
    for (const auto& [c, speed] : kSpeedCodes) {
        if (c == code) session.connectSpeed = std::string(speed);
    }
    if (code == "5") session.localMode = 1;
}

// The code of a speed. A speed the table does not have is one the reader took unchanged from
// line 2, so it goes back unchanged.
std::string WriteSpeedCode(const SessionInfo& session, int) {
    for (const auto& [code, speed] : kSpeedCodes) {
        if (speed == session.connectSpeed) return std::string(code);
    }
    return session.connectSpeed;
}

void ReadGraphics(std::string_view line, SessionInfo& session) {
    session.graphicsMode = std::string(line);
    session.colorOn = Flag(line == "COLOR");
}

// "12/21/94 18:03": the date in the first 8 characters, with dashes.
void ReadLastCallDate(std::string_view line, SessionInfo& session) {
    session.lastCallDate = internal::ReplaceAll(internal::Left(line, 8), '/', '-');
}

void ReadLocalLine(std::string_view line, SessionInfo& session) {
    if (text::ToUpper(line) != "LOCAL") return;
    session.connectSpeed = "LOCAL";
    session.localMode = 1;
}

void ReadPort(std::string_view line, SessionInfo& session) {
    session.comPortText = std::string(line);
    internal::ApplyPortRule(session);
}

void ReadLockedSpeed(std::string_view line, SessionInfo& session) {
    if (!line.empty()) session.lockedSpeed = std::string(line);
}

void ReadErrorCorrection(std::string_view line, SessionInfo& session) {
    if (line.find("MNP") != std::string_view::npos) session.errorCorrected = -1;
}

// The node, at least 1; 1 when the BBS left the line empty.
void ReadNode(std::string_view line, SessionInfo& session) {
    session.nodeNumber =
        line.empty() ? std::int16_t{1} : std::max<std::int16_t>(text::ValInt16(line), 1);
}

void AfterLines(const text::CivilTime&, SessionInfo& session) {
    session.localScreenOn = -1;
}

constexpr LineField kLines[] = {
    TextLine<&S::userName>(1),
    {2, Keep::kNothing, ReadSpeedCode, WriteSpeedCode},
    TextLine<&S::userCity>(3),
    NumberLine<&S::securityLevel>(4),
    internal::TimeLeftLine(5),
    {6, Keep::kNothing, ReadGraphics, WriteText<&S::graphicsMode>},
    TextLine<&S::password>(7),
    NumberLine<&S::userRecordNumber>(8),
    {9, Keep::kNothing, nullptr, WriteNumber<&S::minutesUsed>},  // start-up computes it
    KeptLine(10),
    {11, Keep::kText, internal::ReadLogonOfFirstFive},
    TextLine<&S::conferences>(12),
    NumberLine<&S::filesToday>(13),
    NumberLine<&S::downloadKLimit>(14),
    NumberLine<&S::downloadKToday>(15),
    KeptLine(16, Keep::kNumber32),
    TextLine<&S::homePhone>(17),
    {18, Keep::kText, ReadLastCallDate},
    TextLine<&S::expertMode>(19),
    TextLine<&S::protocol>(20),
    TextLine<&S::lastScanDate>(21),
    NumberLine<&S::timesOn>(22),
    NumberLine<&S::screenLines>(23),
    KeptLine(24),
    NumberLine<&S::uploads>(25),
    NumberLine<&S::downloads>(26),
    KeptLine(27),
    {28, Keep::kText, ReadLocalLine},
    {29, Keep::kNothing, ReadPort, WriteText<&S::comPortText>},
    TextLine<&S::birthDate>(30),
    {31, Keep::kNothing, ReadLockedSpeed, WriteText<&S::lockedSpeed>},
    KeptLine(32),
    {33, Keep::kText, ReadErrorCorrection},
    KeptLine(34),
    {35, Keep::kNothing, ReadNode, WriteNumber<&S::nodeNumber>},
    KeptLine(36),
};

constexpr internal::TextLayout kLayout{
    kCallinfoBbs, 36, internal::Trimming::kTrimBlanks, kLines, nullptr, AfterLines,
};
static_assert(internal::CoversEveryLine(kLayout));

}  // namespace

void ReadCallinfo(std::string_view bytes, SessionInfo& session) {
    internal::ReadLines(kLayout, bytes, {}, session);
}

std::string WriteCallinfo(const SessionInfo& session) {
    return internal::WriteLines(kLayout, session);
}

}  // namespace dropfiles
