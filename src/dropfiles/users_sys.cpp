// USERS.SYS: a copy of the caller's PCBoard user record, with the PCBOARD.SYS beside it. Its
// first two bytes are a version; below 1500 the record has 258 bytes, from 1500 on 285, the
// last 27 of which hold the alias. Name, city, password, comment and alias may be padded
// with NUL bytes instead of blanks. The expiration date goes back as a day number.

#include <algorithm>
#include <cstddef>

#include "dropfiles/formats.h"
#include "dropfiles/internal/drop_file_io.h"
#include "dropfiles/internal/pcboard.h"
#include "dropfiles/internal/record_layout.h"
#include "platform/files.h"
#include "text/basic_number.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

using internal::RecordField;
using internal::Span;
using S = SessionInfo;

constexpr std::int16_t kAliasVersion = 1500;

// USERS.SYS record 1 of version 1500 and later, byte for byte; an older one ends at aliasFlag.
// Integers are little-endian; the expiration date is a day number (DayNumber).
struct UsersSysRecord {
    char version[2];
    char bytes2[37];
    char byte39[1];
    char userName[26];
    char city[25];
    char password[13];
    char dataPhone[14];
    char homePhone[14];
    char bytes132[2];
    char callTime[6];  // HH:MM and blanks
    char expertMode[1];
    char protocol[1];
    char bytes142[3];
    char securityLevel[2];
    char timesOn[2];
    char screenLines[1];
    char uploads[2];
    char downloads[2];
    char bytes154[4];
    char comment[31];
    char bytes189[31];
    char usedToday[2];
    char expiration[2];
    char bytes224[30];
    char messagesLeft[4];
    char aliasFlag[1];  // "0": no alias
    char alias[26];
};
static_assert(sizeof(UsersSysRecord) == kUsersSysAliasSize);
static_assert(offsetof(UsersSysRecord, aliasFlag) == kUsersSysSize);

namespace users_sys {
constexpr Span kVersion{0, 2};
constexpr Span kByte39{39, 1};
constexpr Span kUserName{40, 26};
constexpr Span kCity{66, 25};
constexpr Span kPassword{91, 13};
constexpr Span kDataPhone{104, 14};
constexpr Span kHomePhone{118, 14};
constexpr Span kCallTime{134, 6};
constexpr Span kExpertMode{140, 1};
constexpr Span kProtocol{141, 1};
constexpr Span kSecurityLevel{145, 2};
constexpr Span kTimesOn{147, 2};
constexpr Span kScreenLines{149, 1};
constexpr Span kUploads{150, 2};
constexpr Span kDownloads{152, 2};
constexpr Span kComment{158, 31};
constexpr Span kUsedToday{220, 2};
constexpr Span kExpiration{222, 2};
constexpr Span kMessagesLeft{254, 4};
constexpr Span kAliasFlag{258, 1};
constexpr Span kAlias{259, 26};
}  // namespace users_sys

DROPFILES_FIELD_AT(UsersSysRecord, version, users_sys::kVersion);
DROPFILES_FIELD_AT(UsersSysRecord, byte39, users_sys::kByte39);
DROPFILES_FIELD_AT(UsersSysRecord, userName, users_sys::kUserName);
DROPFILES_FIELD_AT(UsersSysRecord, city, users_sys::kCity);
DROPFILES_FIELD_AT(UsersSysRecord, password, users_sys::kPassword);
DROPFILES_FIELD_AT(UsersSysRecord, dataPhone, users_sys::kDataPhone);
DROPFILES_FIELD_AT(UsersSysRecord, homePhone, users_sys::kHomePhone);
DROPFILES_FIELD_AT(UsersSysRecord, callTime, users_sys::kCallTime);
DROPFILES_FIELD_AT(UsersSysRecord, expertMode, users_sys::kExpertMode);
DROPFILES_FIELD_AT(UsersSysRecord, protocol, users_sys::kProtocol);
DROPFILES_FIELD_AT(UsersSysRecord, securityLevel, users_sys::kSecurityLevel);
DROPFILES_FIELD_AT(UsersSysRecord, timesOn, users_sys::kTimesOn);
DROPFILES_FIELD_AT(UsersSysRecord, screenLines, users_sys::kScreenLines);
DROPFILES_FIELD_AT(UsersSysRecord, uploads, users_sys::kUploads);
DROPFILES_FIELD_AT(UsersSysRecord, downloads, users_sys::kDownloads);
DROPFILES_FIELD_AT(UsersSysRecord, comment, users_sys::kComment);
DROPFILES_FIELD_AT(UsersSysRecord, usedToday, users_sys::kUsedToday);
DROPFILES_FIELD_AT(UsersSysRecord, expiration, users_sys::kExpiration);
DROPFILES_FIELD_AT(UsersSysRecord, messagesLeft, users_sys::kMessagesLeft);
DROPFILES_FIELD_AT(UsersSysRecord, aliasFlag, users_sys::kAliasFlag);
DROPFILES_FIELD_AT(UsersSysRecord, alias, users_sys::kAlias);

// Days into the year at the first of each month, leap days left out.
constexpr std::int32_t kMonthOffsets[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

void ReadExpertMode(std::string_view record, Span at, SessionInfo& session) {
    session.expertMode = internal::GetByte(record, at.offset) == 1 ? "Y" : "N";
}

void WriteByte1(const SessionInfo&, const text::CivilTime&, std::string& record, Span at) {
    internal::PutByte(record, at.offset, 1);
}

// The time of day of the writing, HH:MM.
void WriteCallTime(const SessionInfo&, const text::CivilTime& now, std::string& record, Span at) {
    internal::PutText(record, at.offset, at.width, text::HourMinuteText(now));
}

// What was used today with what the sysop took away (or gave).
void WriteUsedToday(const SessionInfo& session, const text::CivilTime&, std::string& record,
                    Span at) {
    internal::PutInt16(record, at.offset,
                       static_cast<long long>(session.usedToday) + session.sysopTimeAdjust);
}

void WriteExpiration(const SessionInfo& session, const text::CivilTime&, std::string& record,
                     Span at) {
    internal::PutUInt16(record, at.offset, DayNumber(session.expirationDate));
}

using internal::ReadInteger;
using internal::ReadPadded;
using internal::ReadRaw;
using internal::ReadTrimmed;
using internal::WriteInteger;
using internal::WriteText;

constexpr RecordField kFields[] = {
    {users_sys::kByte39, nullptr, WriteByte1},
    {users_sys::kUserName, ReadPadded<&S::userName>},
    {users_sys::kCity, ReadPadded<&S::userCity>},
    {users_sys::kPassword, ReadPadded<&S::password>},
    {users_sys::kDataPhone, ReadTrimmed<&S::dataPhone>},
    {users_sys::kHomePhone, ReadTrimmed<&S::homePhone>},
    {users_sys::kCallTime, nullptr, WriteCallTime},
    {users_sys::kExpertMode, ReadExpertMode},
    {users_sys::kProtocol, ReadRaw<&S::protocol>, WriteText<&S::protocol>},
    {users_sys::kSecurityLevel, ReadInteger<&S::securityLevel>, WriteInteger<&S::securityLevel>},
    {users_sys::kTimesOn, ReadInteger<&S::timesOn>},
    {users_sys::kScreenLines, ReadInteger<&S::screenLines>, WriteInteger<&S::screenLines>},
    {users_sys::kUploads, ReadInteger<&S::uploads>, WriteInteger<&S::uploads>},
    {users_sys::kDownloads, ReadInteger<&S::downloads>, WriteInteger<&S::downloads>},
    {users_sys::kComment, ReadPadded<&S::userComment>},
    {users_sys::kUsedToday, ReadInteger<&S::usedToday>, WriteUsedToday},
    {users_sys::kExpiration, nullptr, WriteExpiration},
    {users_sys::kMessagesLeft, ReadInteger<&S::messagesLeft>, WriteInteger<&S::messagesLeft>},
};

// From version 1500 on: the alias, unless the flag before it is "0".
void ReadAlias(std::string_view record, SessionInfo& session) {
    const Span flag = users_sys::kAliasFlag;
    session.userAlias.clear();
    if (internal::Field(record, flag.offset, flag.width) != "0")
        ReadPadded<&S::userAlias>(record, users_sys::kAlias, session);
}

}  // namespace

std::optional<std::size_t> UsersSysSize(std::string_view bytes) {
    if (bytes.size() < users_sys::kVersion.width) return std::nullopt;
    return internal::GetInt16(bytes, users_sys::kVersion.offset) >= kAliasVersion
               ? kUsersSysAliasSize
               : kUsersSysSize;
}

void ReadUsersSysRecord(std::string_view record, SessionInfo& session) {
    const std::size_t size = UsersSysSize(record).value_or(kUsersSysSize);
    session.kept.usersSys = internal::Sized(record, size);
    internal::ReadFields(kFields, record, kUsersSys, session);
    if (size == kUsersSysAliasSize) {
        ReadAlias(record, session);
    } else {
        session.userAlias.clear();
    }
}

std::string WriteUsersSysRecord(const SessionInfo& session, const text::CivilTime& now) {
    const std::size_t size =
        session.kept.usersSys.size() == kUsersSysAliasSize ? kUsersSysAliasSize : kUsersSysSize;
    std::string record = internal::Sized(session.kept.usersSys, size);
    internal::WriteFields(kFields, session, now, kUsersSys, record);
    if (size == kUsersSysAliasSize)
        WriteText<&S::userAlias>(session, now, record, users_sys::kAlias);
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
