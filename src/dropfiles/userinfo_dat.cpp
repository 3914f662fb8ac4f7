// USERINFO.DAT: 19 lines, trimmed, read after the DOOR.SYS beside it; every line is taken, so
// an empty or missing line replaces what DOOR.SYS gave. Only this file is written back.

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_layout.h"

namespace dropfiles {
namespace {

using internal::Keep;
using internal::KeptLine;
using internal::LineField;
using internal::TextLine;
using S = SessionInfo;

constexpr LineField kLines[] = {
    TextLine<&S::userName>(1),
    TextLine<&S::connectSpeed>(2),
    KeptLine(3),
    KeptLine(4),
    internal::YesNoLine<&S::errorCorrected>(5),
    {6, Keep::kText, internal::ReadLogonOfFirstFive},
    KeptLine(7),
    internal::TimeLeftLine(8),
    KeptLine(9),
    KeptLine(10, Keep::kNumber16),
    KeptLine(11, Keep::kNumber16),
    KeptLine(12),
    KeptLine(13, Keep::kNumber16),
    KeptLine(14),
    TextLine<&S::userAlias>(15),
    KeptLine(16),
    KeptLine(17, Keep::kNumber32),
    KeptLine(18, Keep::kNumber32),
    {19, Keep::kNothing, internal::ReadText<&S::lastScanDate>,
     internal::WriteTrimmed<&S::lastScanDate>},
};

constexpr internal::TextLayout kLayout{
    kUserinfoDat,
    19,
    internal::Trimming::kTrimBlanks,
    kLines,
};
static_assert(internal::CoversEveryLine(kLayout));

}  // namespace

void ReadUserinfo(std::string_view bytes, SessionInfo& session) {
    internal::ReadLines(kLayout, bytes, {}, session);
}

std::string WriteUserinfo(const SessionInfo& session) {
    return internal::WriteLines(kLayout, session);
}

}  // namespace dropfiles
