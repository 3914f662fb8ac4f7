// PCBOARD.SYS, PCBOARD.DAT and the PCBoard user file.
//
// PCBOARD.SYS is one 128-byte record: the sysop's toggles as "-1"/" 0" texts, the speeds, the
// caller's record number, first name, password and name, the logon minute and time, the time
// limit and the minutes left, node and port. PCBOARD.DAT, the BBS's text configuration, names
// the user file on line 29; the user file holds 400-byte records, the caller's being number
// userRecordNumber. The door keeps every record whole and, at the end, writes each back at
// its offset with only the visit's fields changed.

#include "dropfiles/formats.h"
#include "dropfiles/internal/drop_file_io.h"
#include "dropfiles/internal/pcboard.h"
#include "dropfiles/internal/record_layout.h"
#include "platform/files.h"
#include "text/basic_number.h"
#include "text/casing.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

using internal::For;
using internal::RecordField;
using internal::Span;
using S = SessionInfo;

// PCBOARD.SYS record 1, byte for byte. The toggles are "-1" for on and " 0" for off; the
// integers are little-endian.
struct PcboardSysRecord {
    // Every member is an array of char, so no padding comes between them and a member's offset is
    // the sum of the widths before it. The struct only describes the layout; reading and writing
    // go through the spans below.
    char display[2];
    char printer[2];
    char pageBell[2];
    char callerAlarm[2];
    char sysopNext[1];
    char errorCorrected[2];
    char graphics[1];  // "Y" or "N"
    // No span names this byte, nor kilobytes, bytes66, bytes112 or bytes126: the door does not
    // interpret them, and they go back as the kept record holds them.
    char byte12[1];
    char lockedSpeed[5];
    char connectSpeed[5];
    char userRecordNumber[2];
    char firstName[15];
    char password[12];
    char logonMinute[2];
    char minutesUsed[2];
    char logonTime[5];  // HH:MM
    char timeLimit[2];
    char kilobytes[2];
    char lastConference[1];
    char bytes66[14];
    char bytes80[4];
    char userName[25];
    char minutesLeft[2];
    char node[1];
    char bytes112[13];
    char comPort[1];  // a digit
    char bytes126[2];
};
static_assert(sizeof(PcboardSysRecord) == kPcboardSysSize);

namespace pcboard_sys {
// Each span is an offset and a width, and the next field starts at their sum unless bytes without
// a span lie between: kGraphics ends at 11 + 1 = 12, and kLockedSpeed starts at 13 because byte12
// comes first.
constexpr Span kDisplay{0, 2};
constexpr Span kPrinter{2, 2};
constexpr Span kPageBell{4, 2};
constexpr Span kCallerAlarm{6, 2};
constexpr Span kSysopNext{8, 1};
constexpr Span kErrorCorrected{9, 2};
constexpr Span kGraphics{11, 1};
constexpr Span kLockedSpeed{13, 5};
constexpr Span kConnectSpeed{18, 5};
constexpr Span kUserRecordNumber{23, 2};
constexpr Span kFirstName{25, 15};
constexpr Span kPassword{40, 12};
constexpr Span kLogonMinute{52, 2};
constexpr Span kMinutesUsed{54, 2};
constexpr Span kLogonTime{56, 5};
constexpr Span kTimeLimit{61, 2};
constexpr Span kLastConference{65, 1};
constexpr Span kBytes80{80, 4};
constexpr Span kUserName{84, 25};
constexpr Span kMinutesLeft{109, 2};
constexpr Span kNode{111, 1};
constexpr Span kComPort{125, 1};
}  // namespace pcboard_sys

// The field tables further down use only the spans, so a field that moves has to move in both the
// struct and its span; these lines set the two side by side.
DROPFILES_FIELD_AT(PcboardSysRecord, display, pcboard_sys::kDisplay);
DROPFILES_FIELD_AT(PcboardSysRecord, printer, pcboard_sys::kPrinter);
DROPFILES_FIELD_AT(PcboardSysRecord, pageBell, pcboard_sys::kPageBell);
DROPFILES_FIELD_AT(PcboardSysRecord, callerAlarm, pcboard_sys::kCallerAlarm);
DROPFILES_FIELD_AT(PcboardSysRecord, sysopNext, pcboard_sys::kSysopNext);
DROPFILES_FIELD_AT(PcboardSysRecord, errorCorrected, pcboard_sys::kErrorCorrected);
DROPFILES_FIELD_AT(PcboardSysRecord, graphics, pcboard_sys::kGraphics);
DROPFILES_FIELD_AT(PcboardSysRecord, lockedSpeed, pcboard_sys::kLockedSpeed);
DROPFILES_FIELD_AT(PcboardSysRecord, connectSpeed, pcboard_sys::kConnectSpeed);
DROPFILES_FIELD_AT(PcboardSysRecord, userRecordNumber, pcboard_sys::kUserRecordNumber);
DROPFILES_FIELD_AT(PcboardSysRecord, firstName, pcboard_sys::kFirstName);
DROPFILES_FIELD_AT(PcboardSysRecord, password, pcboard_sys::kPassword);
DROPFILES_FIELD_AT(PcboardSysRecord, logonMinute, pcboard_sys::kLogonMinute);
DROPFILES_FIELD_AT(PcboardSysRecord, minutesUsed, pcboard_sys::kMinutesUsed);
DROPFILES_FIELD_AT(PcboardSysRecord, logonTime, pcboard_sys::kLogonTime);
DROPFILES_FIELD_AT(PcboardSysRecord, timeLimit, pcboard_sys::kTimeLimit);
DROPFILES_FIELD_AT(PcboardSysRecord, lastConference, pcboard_sys::kLastConference);
DROPFILES_FIELD_AT(PcboardSysRecord, bytes80, pcboard_sys::kBytes80);
DROPFILES_FIELD_AT(PcboardSysRecord, userName, pcboard_sys::kUserName);
DROPFILES_FIELD_AT(PcboardSysRecord, minutesLeft, pcboard_sys::kMinutesLeft);
DROPFILES_FIELD_AT(PcboardSysRecord, node, pcboard_sys::kNode);
DROPFILES_FIELD_AT(PcboardSysRecord, comPort, pcboard_sys::kComPort);

// The caller's 400-byte record in the PCBoard user file. Dates are YYMMDD texts.
struct UserRecord {
    // Members named by their offset have no span and stay as they were read. The last field with a
    // span ends at 185 + 6 = 191, and bytes191 fills the remaining 209 of the 400.
    char bytes0[25];
    char city[24];
    char bytes49[12];
    char dataPhone[13];
    char homePhone[13];
    char lastCallDate[6];
    char bytes93[5];
    char expertMode[1];
    char protocol[1];
    char byte100[1];
    char lastScanDate[6];
    char securityLevel[1];
    char timesOn[2];
    char screenLines[1];
    char uploads[2];
    char downloads[2];
    char bytes115[8];
    char comment[30];
    char bytes153[30];
    char usedToday[2];
    char expirationDate[6];
    char bytes191[209];
};
static_assert(sizeof(UserRecord) == kUserRecordSize);

namespace user_record {
constexpr Span kCity{25, 24};
constexpr Span kDataPhone{61, 13};
constexpr Span kHomePhone{74, 13};
constexpr Span kLastCallDate{87, 6};
constexpr Span kExpertMode{98, 1};
constexpr Span kProtocol{99, 1};
constexpr Span kLastScanDate{101, 6};
constexpr Span kSecurityLevel{107, 1};
constexpr Span kTimesOn{108, 2};
constexpr Span kScreenLines{110, 1};
constexpr Span kUploads{111, 2};
constexpr Span kDownloads{113, 2};
constexpr Span kComment{123, 30};
constexpr Span kUsedToday{183, 2};
constexpr Span kExpirationDate{185, 6};
}  // namespace user_record

DROPFILES_FIELD_AT(UserRecord, city, user_record::kCity);
DROPFILES_FIELD_AT(UserRecord, dataPhone, user_record::kDataPhone);
DROPFILES_FIELD_AT(UserRecord, homePhone, user_record::kHomePhone);
DROPFILES_FIELD_AT(UserRecord, lastCallDate, user_record::kLastCallDate);
DROPFILES_FIELD_AT(UserRecord, expertMode, user_record::kExpertMode);
DROPFILES_FIELD_AT(UserRecord, protocol, user_record::kProtocol);
DROPFILES_FIELD_AT(UserRecord, lastScanDate, user_record::kLastScanDate);
DROPFILES_FIELD_AT(UserRecord, securityLevel, user_record::kSecurityLevel);
DROPFILES_FIELD_AT(UserRecord, timesOn, user_record::kTimesOn);
DROPFILES_FIELD_AT(UserRecord, screenLines, user_record::kScreenLines);
DROPFILES_FIELD_AT(UserRecord, uploads, user_record::kUploads);
DROPFILES_FIELD_AT(UserRecord, downloads, user_record::kDownloads);
DROPFILES_FIELD_AT(UserRecord, comment, user_record::kComment);
DROPFILES_FIELD_AT(UserRecord, usedToday, user_record::kUsedToday);
DROPFILES_FIELD_AT(UserRecord, expirationDate, user_record::kExpirationDate);

// "Y" is graphics and colour; anything else is neither.
void ReadGraphics(std::string_view record, Span at, SessionInfo& session) {
    // The test is exact, so "y" counts as "N". WriteText puts graphicsMode back, so a byte that
    // was neither letter is written as "N" unless the session changed meanwhile.
    const bool graphics = internal::Field(record, at.offset, at.width) == "Y";
    session.graphicsMode = graphics ? "Y" : "N";
    session.colorOn = internal::Flag(graphics);
}

// Upper case, so that a console caller's speed matches the "LOCAL" that the text formats compare
// with, however the record spells it. A blank field does not get this far, since
// ReadPcboardSysRecord turns it away first.
void ReadConnectSpeed(std::string_view record, Span at, SessionInfo& session) {
    session.connectSpeed = text::ToUpper(text::Trim(internal::Field(record, at.offset, at.width)));
}

// The port digit; no range check.
void ReadPortDigit(std::string_view record, Span at, SessionInfo& session) {
    session.comPort = text::ValInt16(internal::Field(record, at.offset, at.width));
}

// The four bytes at 80 go back left-justified.
void WriteBytes80(const SessionInfo&, const text::CivilTime&, std::string& record, Span at) {
    // A copy, since Trim and Field give views into record and PutText is about to overwrite those
    // bytes. "  12" goes back as "12" from byte 80 on.
    const std::string kept(text::Trim(internal::Field(record, at.offset, at.width)));
    internal::PutText(record, at.offset, at.width, kept);
}

// YYMMDD as MM-DD-YY, and back.
void ReadLastCallDate(std::string_view record, Span at, SessionInfo& session) {
    const std::string_view yymmdd = text::Trim(internal::Field(record, at.offset, at.width));
    // Cleared before the test, so that a blank field empties the date and does not leave one from
    // an earlier read.
    session.lastCallDate.clear();
    if (yymmdd.empty()) return;
    // "940315" gives "03" from position 3, "15" from the right and "94" from the left: "03-15-94".
    // WriteLastCallDate takes the parts back by position, so the two must change together.
    session.lastCallDate = std::string(internal::Mid(yymmdd, 3, 2)) + "-" +
                           std::string(internal::Right(yymmdd, 2)) + "-" +
                           std::string(internal::Left(yymmdd, 2));
}

void WriteLastCallDate(const SessionInfo& session, const text::CivilTime&, std::string& record,
                       Span at) {
    const std::string_view mmddyy = session.lastCallDate;
    // "03-15-94" gives "94", "03" and, from position 4, "15": "940315". An empty date gives an
    // empty text, since Left, Right and Mid are never out of range.
    internal::PutText(record, at.offset, at.width,
                      std::string(internal::Right(mmddyy, 2)) +
                          std::string(internal::Left(mmddyy, 2)) +
                          std::string(internal::Mid(mmddyy, 4, 2)));
}

using internal::ReadInteger;
using internal::ReadRaw;
using internal::ReadToggle;
using internal::ReadTrimmed;
using internal::WriteInteger;
using internal::WriteText;
using internal::WriteToggle;

// The password, the caller's name and the bytes at 80 belong to PCBOARD.SYS alone: beside
// USERS.SYS the door takes them from there.
constexpr RecordField kPcboardSysFields[] = {
    {pcboard_sys::kDisplay, ReadToggle<&S::localScreenOn>, WriteToggle<&S::localScreenOn>},
    {pcboard_sys::kPrinter, ReadToggle<&S::printerOn>, WriteToggle<&S::printerOn>},
    {pcboard_sys::kPageBell, ReadToggle<&S::pageBell>, WriteToggle<&S::pageBell>},
    {pcboard_sys::kCallerAlarm, ReadToggle<&S::callerAlarm>, WriteToggle<&S::callerAlarm>},
    {pcboard_sys::kSysopNext, ReadTrimmed<&S::sysopNext>, WriteText<&S::sysopNext>},
    {pcboard_sys::kErrorCorrected, ReadToggle<&S::errorCorrected>},
    {pcboard_sys::kGraphics, ReadGraphics, WriteText<&S::graphicsMode>},
    {pcboard_sys::kLockedSpeed, ReadTrimmed<&S::lockedSpeed>},
    {pcboard_sys::kConnectSpeed, ReadConnectSpeed},
    {pcboard_sys::kUserRecordNumber, ReadInteger<&S::userRecordNumber>},
    {pcboard_sys::kFirstName, ReadTrimmed<&S::userFirstName>},
    {pcboard_sys::kPassword, ReadTrimmed<&S::password>, nullptr, For::kPcboardSysOnly},
    {pcboard_sys::kLogonMinute, ReadInteger<&S::logonMinute>},
    {pcboard_sys::kMinutesUsed, nullptr, WriteInteger<&S::minutesUsed>},
    {pcboard_sys::kLogonTime, ReadRaw<&S::logonTime>},
    {pcboard_sys::kTimeLimit, ReadInteger<&S::timeLimit>},
    {pcboard_sys::kLastConference, ReadRaw<&S::lastConference>},
    {pcboard_sys::kBytes80, nullptr, WriteBytes80, For::kBoth, For::kPcboardSysOnly},
    {pcboard_sys::kUserName, ReadTrimmed<&S::userName>, nullptr, For::kPcboardSysOnly},
    {pcboard_sys::kMinutesLeft, ReadInteger<&S::minutesLeft>, WriteInteger<&S::timeLeft>},
    {pcboard_sys::kNode, ReadInteger<&S::nodeNumber>},
    {pcboard_sys::kComPort, ReadPortDigit},
};

// Beside USERS.SYS the door reads only the dates here; it writes the whole for both.
constexpr RecordField kUserRecordFields[] = {
    {user_record::kCity, ReadTrimmed<&S::userCity>, WriteText<&S::userCity>, For::kPcboardSysOnly},
    {user_record::kDataPhone, ReadTrimmed<&S::dataPhone>, WriteText<&S::dataPhone>,
     For::kPcboardSysOnly},
    {user_record::kHomePhone, ReadTrimmed<&S::homePhone>, WriteText<&S::homePhone>,
     For::kPcboardSysOnly},
    {user_record::kLastCallDate, ReadLastCallDate, WriteLastCallDate},
    {user_record::kExpertMode, ReadRaw<&S::expertMode>, WriteText<&S::expertMode>,
     For::kPcboardSysOnly},
    {user_record::kProtocol, ReadRaw<&S::protocol>, WriteText<&S::protocol>, For::kPcboardSysOnly},
    {user_record::kLastScanDate, ReadRaw<&S::lastScanDate>, WriteText<&S::lastScanDate>},
    {user_record::kSecurityLevel, ReadInteger<&S::securityLevel>, WriteInteger<&S::securityLevel>,
     For::kPcboardSysOnly},
    {user_record::kTimesOn, ReadInteger<&S::timesOn>, WriteInteger<&S::timesOn>,
     For::kPcboardSysOnly},
    {user_record::kScreenLines, ReadInteger<&S::screenLines>, WriteInteger<&S::screenLines>,
     For::kPcboardSysOnly},
    {user_record::kUploads, ReadInteger<&S::uploads>, WriteInteger<&S::uploads>,
     For::kPcboardSysOnly},
    {user_record::kDownloads, ReadInteger<&S::downloads>, WriteInteger<&S::downloads>,
     For::kPcboardSysOnly},
    {user_record::kComment, ReadRaw<&S::userComment>, WriteText<&S::userComment>,
     For::kPcboardSysOnly},
    {user_record::kUsedToday, ReadInteger<&S::usedToday>, nullptr, For::kPcboardSysOnly},
    {user_record::kExpirationDate, ReadRaw<&S::expirationDate>, WriteText<&S::expirationDate>},
};

}  // namespace

// Returns false for a blank connect speed before it touches the session, so a refused record
// leaves everything as it was. The type picks the rows: for any type but kPcboardSys, password and
// userName are skipped and the session keeps what it had.
bool ReadPcboardSysRecord(std::string_view record, DropFileType type, SessionInfo& session) {
    const Span speed = pcboard_sys::kConnectSpeed;
    if (text::Trim(internal::Field(record, speed.offset, speed.width)).empty()) return false;
    // The whole record is kept before its fields are taken: WritePcboardSysRecord starts from it,
    // and RequireKept tells by its exact size that a record was read.
    session.kept.pcboardSys = internal::Sized(record, kPcboardSysSize);
    internal::ReadFields(kPcboardSysFields, record, type, session);
    return true;
}

// Lays the session's values over the kept record. Rows without a write function, such as the
// speeds, the names and the logon time, leave their bytes alone; for any type but kPcboardSys the
// bytes at 80 are left as well.
std::string WritePcboardSysRecord(const SessionInfo& session, DropFileType type) {
    std::string record = internal::Sized(session.kept.pcboardSys, kPcboardSysSize);
    internal::WriteFields(kPcboardSysFields, session, {}, type, record);
    return record;
}

std::optional<std::string> ReadPcboardDat(std::string_view bytes, SessionInfo& session) {
    // DropLines throws when asked for a line past its count, so kPcboardDatLines must not fall
    // below 78, the highest line used here.
    const internal::DropLines line(bytes, kPcboardDatLines, internal::Trimming::kAsRead);
    if (line.Present() < static_cast<int>(kPcboardDatLines)) return std::nullopt;
    if (session.sysopNext.empty() && text::ValInt32(line[78]) == -1) session.sysopNext = "X";
    return line[29];
}

void ReadUserRecord(std::string_view record, DropFileType type, SessionInfo& session) {
    session.kept.userRecord = internal::Sized(record, kUserRecordSize);
    internal::ReadFields(kUserRecordFields, record, type, session);
}

std::string WriteUserRecord(const SessionInfo& session) {
    std::string record = internal::Sized(session.kept.userRecord, kUserRecordSize);
    // kPcboardSys is passed whatever the session's type, since Applies accepts every row for it:
    // the account is written in full beside USERS.SYS too. usedToday has no write function and
    // stays as read.
    internal::WriteFields(kUserRecordFields, session, {}, kPcboardSys, record);
    return record;
}

// Records are numbered from 1, so 1 gives 0 and 3 gives 2 x 400 = 800; zero and negative numbers
// give nothing. The cast comes before the product, which is then worked out in 64 bits.
std::optional<std::uint64_t> UserRecordOffset(std::int16_t userRecordNumber) {
    if (userRecordNumber < 1) return std::nullopt;
    return static_cast<std::uint64_t>(userRecordNumber - 1) * kUserRecordSize;
}

namespace internal {
namespace {

// PCBOARD.DAT: where PCBDAT says, else beside the drop file.
std::string PcboardDatPath(const SessionInfo& session, const DropFileContext& context,
                           DropFileType type) {
    if (auto path = context.environment.Get("PCBDAT"); path && !path->empty()) return *path;
    // The extension is swapped by length: "PCBOARD.SYS" less three characters, plus "DAT".
    // Trimming comes first, as a blank at the end would count as one of the three.
    if (type == kPcboardSys)
        return std::string(WithoutRight(text::Trim(session.dropFilePath), 3)) + "DAT";
    // "USERS.SYS" is nine characters, so dropping them leaves the directory with its separator:
    // "C:\BBS\USERS.SYS" gives "C:\BBS\PCBOARD.DAT".
    return std::string(WithoutRight(session.dropFilePath, 9)) + "PCBOARD.DAT";
}

}  // namespace

void TakePcboardSys(std::string_view record, DropFileType type, const std::filesystem::path& path,
                    int line, SessionInfo& session) {
    // Tested here because ReadPcboardSysRecord brings its copy to full size, after which a short
    // record could no longer be told from a whole one.
    if (record.size() < kPcboardSysSize) {
        throw ConfigurationError("cannot read " + path.string() + ": " +
                                     std::to_string(record.size()) + " bytes, shorter than its " +
                                     std::to_string(kPcboardSysSize) + "-byte record",
                                 path, {"Error reading PCBOARD.SYS\r\n", 4},
                                 std::make_error_code(std::errc::no_message_available), line);
    }
    if (!ReadPcboardSysRecord(record, type, session)) {
        // The BBS's way of telling the door not to run: it ends at once, without a word.
        throw ConfigurationError("PCBOARD.SYS has a blank connect speed: the door ends at once",
                                 path, {});
    }
}

void ReadPcboardDatAndUser(SessionInfo& session, const DropFileContext& context, DropFileType type,
                           int line) {
    const auto datPath = ResolveDropFilePath(context, PcboardDatPath(session, context, type));
    const std::string bytes =
        Trapped(line, datPath, [&] { return platform::ReadBoundedFile(datPath, kDropFileLimit); });
    const auto userFile = ReadPcboardDat(bytes, session);
    if (!userFile) {
        // Fail has to leave the function by an exception: userFile is dereferenced right below
        // without another test, and so is offset after its own check.
        Fail(std::errc::no_message_available, line, datPath,
             datPath.string() + " has fewer than " + std::to_string(kPcboardDatLines) + " lines");
    }
    // DOS ignores blanks at the end of a file name.
    session.kept.userFilePath = ResolveDropFilePath(context, text::TrimRight(*userFile));

    const auto offset = UserRecordOffset(session.userRecordNumber);
    if (!offset) {
        Fail(std::errc::result_out_of_range, line, {},
             "PCBOARD.SYS gives user record number " + std::to_string(session.userRecordNumber));
    }
    // Path and offset are kept so that the write goes to the place the record came from, without
    // looking up PCBOARD.DAT or the record number again.
    session.kept.userRecordOffset = *offset;
    ReadUserRecord(ReadRecord(session.kept.userFilePath, *offset, kUserRecordSize, line), type,
                   session);
}

void RequireKept(const SessionInfo& session, DropFileType type) {
    // Size serves as the proof of a read, since Sized gives the first two records their exact
    // length. USERS.SYS may have either of two lengths, and it is looked at only for type
    // kUsersSys.
    if (session.kept.pcboardSys.size() != kPcboardSysSize ||
        session.kept.userRecord.size() != kUserRecordSize ||
        (type == kUsersSys && session.kept.usersSys.size() != kUsersSysSize &&
         session.kept.usersSys.size() != kUsersSysAliasSize)) {
        // Writing without the records that were read would overwrite the caller's account.
        Fail(std::errc::invalid_argument, 0, {}, "no PCBoard records were read to write back");
    }
}

void ReadPcboardSys(const DropFileFormat& format, SessionInfo& session,
                    const DropFileContext& context) {
    const int line = format.errorLine;
    session.dropFileType = kPcboardSys;
    const auto path = ResolveDropFilePath(context, session.dropFilePath);
    const std::string record = ReadCheckedRecord(path, kPcboardSysSize, line);
    TakePcboardSys(record, kPcboardSys, path, line, session);
    ReadPcboardDatAndUser(session, context, kPcboardSys, line);
}

// RequireKept comes first so that neither file is touched when a record is missing. The user file
// is written before PCBOARD.SYS; should that first write throw, PCBOARD.SYS stays as it was.
void WritePcboardSys(const SessionInfo& session, const DropFileContext& context) {
    RequireKept(session, kPcboardSys);
    WriteRecordInPlace(session.kept.userFilePath, session.kept.userRecordOffset,
                       WriteUserRecord(session));
    WriteRecordInPlace(ResolveDropFilePath(context, session.dropFilePath), 0,
                       WritePcboardSysRecord(session, kPcboardSys));
}

}  // namespace internal
}  // namespace dropfiles
