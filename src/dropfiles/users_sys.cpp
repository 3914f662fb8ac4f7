// USERS.SYS: a copy of the caller's PCBoard user record, with the PCBOARD.SYS beside it. Its
// first two bytes are a version; below 1500 the record has 258 bytes, from 1500 on 285, the
// last 27 of which hold the alias. Name, city, password, comment and alias may be padded
// with NUL bytes instead of blanks. The expiration date goes back as a day number.

#include <algorithm>

#include "dropfiles/formats.h"
#include "dropfiles/internal/binary_record.h"
#include "dropfiles/internal/drop_file_io.h"
#include "dropfiles/internal/pcboard.h"
#include "dropfiles/internal/text_format.h"
#include "platform/files.h"
#include "text/basic_number.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

using internal::Field;

constexpr std::int16_t kAliasVersion = 1500;

// A field that may be padded with NULs, as text.
std::string Padded(std::string_view record, std::size_t offset, std::size_t width) {
    return std::string(text::Trim(internal::NulsToBlanks(Field(record, offset, width))));
}

// Days into the year at the first of each month, leap days left out.
constexpr std::int32_t kMonthOffsets[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

std::optional<std::size_t> UsersSysSize(std::string_view bytes) {
    if (bytes.size() < 2) return std::nullopt;
    return internal::GetInt16(bytes, 0) >= kAliasVersion ? kUsersSysAliasSize : kUsersSysSize;
}

void ReadUsersSysRecord(std::string_view record, SessionInfo& session) {
    const std::size_t size = UsersSysSize(record).value_or(kUsersSysSize);
    session.kept.usersSys = internal::Sized(record, size);
    session.userName = Padded(record, 40, 26);
    session.userCity = Padded(record, 66, 25);
    session.password = Padded(record, 91, 13);
    session.dataPhone = std::string(text::Trim(Field(record, 104, 14)));
    session.homePhone = std::string(text::Trim(Field(record, 118, 14)));
    session.expertMode = internal::GetByte(record, 140) == 1 ? "Y" : "N";
    session.protocol = std::string(Field(record, 141, 1));
    session.securityLevel = internal::GetInt16(record, 145);
    session.timesOn = internal::GetInt16(record, 147);
    session.screenLines = internal::GetByte(record, 149);
    session.uploads = internal::GetInt16(record, 150);
    session.downloads = internal::GetInt16(record, 152);
    session.userComment = Padded(record, 158, 31);
    session.usedToday = internal::GetInt16(record, 220);
    session.messagesLeft = internal::GetInt32(record, 254);
    session.userAlias.clear();
    if (size == kUsersSysAliasSize && Field(record, 258, 1) != "0") {
        session.userAlias = Padded(record, 259, 26);
    }
}

std::string WriteUsersSysRecord(const SessionInfo& session, const text::CivilTime& now) {
    const std::size_t size =
        session.kept.usersSys.size() == kUsersSysAliasSize ? kUsersSysAliasSize : kUsersSysSize;
    std::string record = internal::Sized(session.kept.usersSys, size);
    internal::PutByte(record, 39, 1);
    internal::PutText(record, 134, 6, text::HourMinuteText(now));
    internal::PutText(record, 141, 1, session.protocol);
    internal::PutInt16(record, 145, session.securityLevel);
    internal::PutByte(record, 149, session.screenLines);
    internal::PutInt16(record, 150, session.uploads);
    internal::PutInt16(record, 152, session.downloads);
    internal::PutInt32(record, 254, session.messagesLeft);
    internal::PutInt16(record, 220,
                       static_cast<long long>(session.usedToday) + session.sysopTimeAdjust);
    internal::PutUInt16(record, 222, DayNumber(session.expirationDate));
    if (size == kUsersSysAliasSize) internal::PutText(record, 259, 26, session.userAlias);
    return record;
}

// Whole part of (Y x 36525 - 69397500) / 100, plus the month's offset and the day, for
// Y = 1900 + YY. Dates from 1900 to 2079 fit the unsigned 16-bit field; anything else stops
// at its limits.
std::uint16_t DayNumber(std::string_view yymmdd) {
    const std::int32_t year = 1900 + text::ValInt32(internal::Left(yymmdd, 2));
    const std::int32_t month = text::ValInt32(internal::Mid(yymmdd, 3, 2));
    const std::int32_t day = text::ValInt32(internal::Mid(yymmdd, 5, 2));
    std::int32_t days = (year * 36525 - 69397500) / 100 + day;
    if (month >= 1 && month <= 12) days += kMonthOffsets[month - 1];
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(days, 0, 65535));
}

namespace internal {

// USERS.SYS makes no check of its own that its files open: its failures carry the row's line.
void ReadUsersSys(const DropFileFormat& format, SessionInfo& session,
                  const DropFileContext& context) {
    const int line = format.errorLine;
    session.dropFileType = kUsersSys;
    const auto pcboardSys = ResolveDropFilePath(
        context, std::string(WithoutRight(session.dropFilePath, 9)) + "PCBOARD.SYS");
    // A PCBOARD.SYS that is not there counts as an empty one.
    const std::string record =
        platform::CanOpenForReading(pcboardSys)
            ? Trapped(line, pcboardSys,
                      [&] { return platform::ReadAt(pcboardSys, 0, kPcboardSysSize); })
            : std::string();
    TakePcboardSys(record, kUsersSys, pcboardSys, line, session);
    ReadPcboardDatAndUser(session, context, kUsersSys, line);

    const auto path = ResolveDropFilePath(context, session.dropFilePath);
    const std::string head = ReadRecord(path, 0, 2, line);
    ReadUsersSysRecord(ReadRecord(path, 0, *UsersSysSize(head), line), session);
}

void WriteUsersSys(const SessionInfo& session, const DropFileContext& context) {
    RequireKept(session, kUsersSys);
    WriteRecordInPlace(session.kept.userFilePath, session.kept.userRecordOffset,
                       WriteUserRecord(session));
    WriteRecordInPlace(
        ResolveDropFilePath(context,
                            std::string(WithoutRight(session.dropFilePath, 9)) + "PCBOARD.SYS"),
        0, WritePcboardSysRecord(session, kUsersSys));
    WriteRecordInPlace(ResolveDropFilePath(context, session.dropFilePath), 0,
                       WriteUsersSysRecord(session, context.now));
}

}  // namespace internal
}  // namespace dropfiles
