// PCBOARD.SYS, PCBOARD.DAT and the PCBoard user file.
//
// PCBOARD.SYS is one 128-byte record: the sysop's toggles as "-1"/" 0" texts, the speeds, the
// caller's record number, first name, password and name, the logon minute and time, the time
// limit and the minutes left, node and port. PCBOARD.DAT, the BBS's text configuration, names
// the user file on line 29; the user file holds 400-byte records, the caller's being number
// userRecordNumber. The door keeps every record whole and, at the end, writes each back at
// its offset with only the visit's fields changed.

#include "dropfiles/formats.h"
#include "dropfiles/internal/binary_record.h"
#include "dropfiles/internal/drop_file_io.h"
#include "dropfiles/internal/pcboard.h"
#include "dropfiles/internal/text_format.h"
#include "platform/files.h"
#include "text/basic_number.h"
#include "text/casing.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

using internal::Field;
using internal::Flag;

// Returns an owned copy, so the value outlives the record it was cut from. A field of nothing but
// blanks gives empty text, which is what the tests for a blank speed or a blank sysopNext look
// for.
std::string Trimmed(std::string_view record, std::size_t offset, std::size_t width) {
    return std::string(text::Trim(Field(record, offset, width)));
}

// Exactly "-1" counts as on; " 0", two blanks or other text there reads as off.
bool IsOn(std::string_view record, std::size_t offset) {
    return Field(record, offset, 2) == "-1";
}

// Both texts are two characters wide, so they fill the field that IsOn compares. A nonzero flag
// other than -1 is also written as "-1".
std::string_view Toggle(std::int16_t flag) {
    return flag ? "-1" : " 0";
}

// YYMMDD as MM-DD-YY, and back.
std::string MonthDayYear(std::string_view yymmdd) {
    // An empty date stays empty instead of turning into "--". Otherwise "940315" is taken as "03"
    // from position 3, "15" from the right and "94" from the left, giving "03-15-94".
    if (yymmdd.empty()) return {};
    return std::string(internal::Mid(yymmdd, 3, 2)) + "-" +
           std::string(internal::Right(yymmdd, 2)) + "-" + std::string(internal::Left(yymmdd, 2));
}

// Position 4 skips the month and its dash: "03-15-94" gives "94", "03" and "15", so "940315".
// Empty text gives empty text back, because the three cuts are then empty.
std::string YearMonthDay(std::string_view mmddyy) {
    return std::string(internal::Right(mmddyy, 2)) + std::string(internal::Left(mmddyy, 2)) +
           std::string(internal::Mid(mmddyy, 4, 2));
}

}  // namespace

// Returns false for a blank speed before anything in session has changed, and TakePcboardSys turns
// that into the silent end. For a type other than kPcboardSys, password and userName keep what
// they held.
bool ReadPcboardSysRecord(std::string_view record, DropFileType type, SessionInfo& session) {
    // Upper case matters because other code compares the speed with "LOCAL" exactly; a field of
    // "Local" must match too.
    const std::string connectSpeed = text::ToUpper(text::Trim(Field(record, 18, 5)));
    if (connectSpeed.empty()) return false;
    session.connectSpeed = connectSpeed;
    session.lockedSpeed = Trimmed(record, 13, 5);
    // WritePcboardSysRecord starts from this copy, and RequireKept checks its size before a
    // write-back.
    session.kept.pcboardSys = internal::Sized(record, kPcboardSysSize);

    session.localScreenOn = Flag(IsOn(record, 0));
    session.printerOn = Flag(IsOn(record, 2));
    session.pageBell = Flag(IsOn(record, 4));
    session.callerAlarm = Flag(IsOn(record, 6));
    session.sysopNext = Trimmed(record, 8, 1);
    session.errorCorrected = Flag(IsOn(record, 9));
    // One byte drives two fields: "Y" sets graphicsMode to "Y" and colorOn to -1, and any other
    // character gives "N" and 0.
    const bool graphics = Field(record, 11, 1) == "Y";
    session.graphicsMode = graphics ? "Y" : "N";
    session.colorOn = Flag(graphics);
    session.userRecordNumber = internal::GetInt16(record, 23);
    session.userFirstName = Trimmed(record, 25, 15);
    if (type == kPcboardSys) session.password = Trimmed(record, 40, 12);
    session.logonMinute = internal::GetInt16(record, 52);
    session.logonTime = std::string(Field(record, 56, 5));
    session.timeLimit = internal::GetInt16(record, 61);
    session.lastConference = std::string(Field(record, 65, 1));
    if (type == kPcboardSys) session.userName = Trimmed(record, 84, 25);
    session.minutesLeft = internal::GetInt16(record, 109);
    session.nodeNumber = internal::GetByte(record, 111);
    session.comPort = text::ValInt16(Field(record, 125, 1));
    return true;
}

// Lays the visit's values over the kept record, so bytes not put here go back as they were read.
// The time fields must be current first, since UpdateTimeFields computes both minutesUsed and
// timeLeft.
std::string WritePcboardSysRecord(const SessionInfo& session, DropFileType type) {
    std::string record = internal::Sized(session.kept.pcboardSys, kPcboardSysSize);
    internal::PutText(record, 0, 2, Toggle(session.localScreenOn));
    internal::PutText(record, 2, 2, Toggle(session.printerOn));
    internal::PutText(record, 4, 2, Toggle(session.pageBell));
    internal::PutText(record, 6, 2, Toggle(session.callerAlarm));
    internal::PutText(record, 8, 1, session.sysopNext);
    internal::PutText(record, 11, 1, session.graphicsMode);
    internal::PutInt16(record, 54, session.minutesUsed);
    // The reader took minutesLeft from this offset; the BBS gets back what remains of it. With 60
    // minutes left, 12 spent in the door and no sysop adjustment, 48 is written.
    internal::PutInt16(record, 109, session.timeLeft);
    if (type == kPcboardSys) {
        // The trimmed text is copied to a string of its own before PutText changes the same four
        // bytes of record.
        const std::string offset80(text::Trim(Field(record, 80, 4)));
        internal::PutText(record, 80, 4, offset80);
    }
    return record;
}

std::optional<std::string> ReadPcboardDat(std::string_view bytes, SessionInfo& session) {
    const internal::DropLines line(bytes, kPcboardDatLines, internal::Trimming::kAsRead);
    if (line.Present() < static_cast<int>(kPcboardDatLines)) return std::nullopt;
    if (session.sysopNext.empty() && text::ValInt32(line[78]) == -1) session.sysopNext = "X";
    return line[29];
}

// Keeps the whole record for the write-back, then takes the three dates for both types. The
// account fields after the early return are filled from here for kPcboardSys alone.
void ReadUserRecord(std::string_view record, DropFileType type, SessionInfo& session) {
    session.kept.userRecord = internal::Sized(record, kUserRecordSize);
    // This date is turned into MM-DD-YY for the session and WriteUserRecord turns it back; the
    // other two dates stay as the six characters of the record.
    session.lastCallDate = MonthDayYear(text::Trim(Field(record, 87, 6)));
    session.lastScanDate = std::string(Field(record, 101, 6));
    session.expirationDate = std::string(Field(record, 185, 6));
    if (type != kPcboardSys) return;

    session.userCity = Trimmed(record, 25, 24);
    session.dataPhone = Trimmed(record, 61, 13);
    session.homePhone = Trimmed(record, 74, 13);
    session.expertMode = std::string(Field(record, 98, 1));
    session.protocol = std::string(Field(record, 99, 1));
    session.securityLevel = internal::GetByte(record, 107);
    session.timesOn = internal::GetInt16(record, 108);
    session.screenLines = internal::GetByte(record, 110);
    session.uploads = internal::GetInt16(record, 111);
    session.downloads = internal::GetInt16(record, 113);
    session.userComment = std::string(Field(record, 123, 30));
    session.usedToday = internal::GetInt16(record, 183);
}

// Offsets and widths must match those in ReadUserRecord, or a value would land in a neighbouring
// field of the caller's account. Bytes that are not put here, such as the minutes used today at
// 183, keep their value from the kept record.
std::string WriteUserRecord(const SessionInfo& session) {
    std::string record = internal::Sized(session.kept.userRecord, kUserRecordSize);
    internal::PutText(record, 25, 24, session.userCity);
    internal::PutText(record, 61, 13, session.dataPhone);
    internal::PutText(record, 74, 13, session.homePhone);
    internal::PutText(record, 87, 6, YearMonthDay(session.lastCallDate));
    internal::PutText(record, 98, 1, session.expertMode);
    internal::PutText(record, 99, 1, session.protocol);
    internal::PutText(record, 101, 6, session.lastScanDate);
    internal::PutByte(record, 107, session.securityLevel);
    internal::PutInt16(record, 108, session.timesOn);
    internal::PutByte(record, 110, session.screenLines);
    internal::PutInt16(record, 111, session.uploads);
    internal::PutInt16(record, 113, session.downloads);
    internal::PutText(record, 123, 30, session.userComment);
    internal::PutText(record, 185, 6, session.expirationDate);
    return record;
}

std::optional<std::uint64_t> UserRecordOffset(std::int16_t userRecordNumber) {
    // Records count from 1, so number 1 starts at offset 0 and number 3 at 800. Zero or a negative
    // number is refused here, because the cast to an unsigned type would make a huge offset of it.
    if (userRecordNumber < 1) return std::nullopt;
    return static_cast<std::uint64_t>(userRecordNumber - 1) * kUserRecordSize;
}

namespace internal {
namespace {

// PCBOARD.DAT: where PCBDAT says, else beside the drop file.
std::string PcboardDatPath(const SessionInfo& session, const DropFileContext& context,
                           DropFileType type) {
    // A PCBDAT that is set but empty counts as not set.
    if (auto path = context.environment.Get("PCBDAT"); path && !path->empty()) return *path;
    // Cutting three characters swaps the extension: "C:\PCB\PCBOARD.SYS" becomes
    // "C:\PCB\PCBOARD.DAT". For the other type the nine characters of "USERS.SYS" go, which leaves
    // the directory for the full name.
    if (type == kPcboardSys)
        return std::string(WithoutRight(text::Trim(session.dropFilePath), 3)) + "DAT";
    return std::string(WithoutRight(session.dropFilePath, 9)) + "PCBOARD.DAT";
}

}  // namespace

void TakePcboardSys(std::string_view record, DropFileType type, const std::filesystem::path& path,
                    int line, SessionInfo& session) {
    // The length is checked before parsing because ReadPcboardSysRecord picks its fields at fixed
    // offsets, the last at byte 125.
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
    // Path and offset are stored so that the write-back goes to the place the record came from,
    // without reading PCBOARD.DAT again.
    session.kept.userRecordOffset = *offset;
    ReadUserRecord(ReadRecord(session.kept.userFilePath, *offset, kUserRecordSize, line), type,
                   session);
}

void RequireKept(const SessionInfo& session, DropFileType type) {
    // A session that no PCBoard reader filled has empty records and fails here. USERS.SYS may have
    // either of its two sizes, and it is looked at for type kUsersSys only.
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
    // This number goes along to each step, so that their failures are reported under the format's
    // own error line.
    const int line = format.errorLine;
    session.dropFileType = kPcboardSys;
    const auto path = ResolveDropFilePath(context, session.dropFilePath);
    const std::string record = ReadCheckedRecord(path, kPcboardSysSize, line);
    TakePcboardSys(record, kPcboardSys, path, line, session);
    ReadPcboardDatAndUser(session, context, kPcboardSys, line);
}

void WritePcboardSys(const SessionInfo& session, const DropFileContext& context) {
    // The check comes before both writes, so a session without its records changes neither file.
    // The user record goes first; if that write throws, the drop file is not touched.
    RequireKept(session, kPcboardSys);
    WriteRecordInPlace(session.kept.userFilePath, session.kept.userRecordOffset,
                       WriteUserRecord(session));
    WriteRecordInPlace(ResolveDropFilePath(context, session.dropFilePath), 0,
                       WritePcboardSysRecord(session, kPcboardSys));
}

}  // namespace internal
}  // namespace dropfiles
