#pragma once
// The one caller and session record of the door. Start-up fills the configuration fields,
// a drop-file reader fills what its format carries, the status line keeps the computed time
// fields current, the sysop's keys change the toggles, and the write-back at the end of the
// visit reads it. Text is code page 437 bytes; flags that come from the drop file or the
// sysop's toggles are -1 for on and 0 for off.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace dropfiles {

// The drop-file format a session was read from, by the numbers the formats have always had.
// The names are in the namespace too (dropfiles::kDoorSys); what each format is and what the
// door may ask of it is its row in the table of drop_file.h.
enum class DropFileType : std::int16_t {
    kNoDropFile = 0,  // none was read (a local session, or start-up stopped before it)
    kPcboardSys = 1,
    kUsersSys = 2,
    kDoorSys = 3,
    kCallinfoBbs = 4,
    kDorinfoDef = 6,
    kSfdoorsDat = 7,
    kUserinfoDat = 8,
    kGtuserBbs = 9,
    kTribbsSys = 10,
    kDoor32Sys = 11,
};
using enum DropFileType;

// What a reader keeps of its file for the writer: the lines the door does not interpret and,
// for the PCBoard formats, the whole binary records, so that everything the door does not
// change goes back exactly as it came.
struct KeptValues {
    // Line number (from 1) to the line's text as read, trimmed where the format trims. Only the
    // lines the format keeps are here; a kept number is held as the number in the line, in
    // decimal, and so goes back as a number.
    std::map<int, std::string> lines;

    std::string pcboardSys;  // PCBOARD.SYS record 1, 128 bytes
    std::string usersSys;    // USERS.SYS record 1: 258 bytes, or 285 from version 1500 on
    std::string userRecord;  // the caller's 400-byte record in the PCBoard user file
    std::filesystem::path userFilePath;  // that user file, as found
    std::uint64_t userRecordOffset = 0;  // and where the record starts in it

    // The kept text line n, or empty when the file did not have it.
    std::string Line(int n) const;
};

struct SessionInfo {
    // Caller identity and account.
    std::string userName;
    std::string userFirstName;
    std::string userLastName;
    std::string userAlias;
    std::string userCity;
    std::string homePhone;
    std::string dataPhone;
    std::string password;  // held only to be written back; never shown or logged
    std::string birthDate;
    std::string userComment;
    std::int16_t userRecordNumber = 0;
    std::int32_t securityLevel = 0;
    std::int16_t timesOn = 0;
    std::string lastCallDate;  // MM-DD-YY
    std::string lastScanDate;
    std::string expertMode;
    std::string protocol;
    std::string expirationDate;
    std::string conferences;
    std::string lastConference;
    std::int16_t screenLines = 0;
    std::int16_t defaultColor = 0;
    std::int32_t uploads = 0;
    std::int32_t downloads = 0;
    std::int32_t uploadK = 0;
    std::int32_t downloadK = 0;
    std::int32_t downloadKToday = 0;
    std::int32_t downloadKLimit = 0;
    std::int32_t filesToday = 0;
    std::int32_t maxDailyFiles = 0;
    std::int32_t messagesLeft = 0;
    std::int16_t doorsOpened = 0;
    std::int16_t timeCredits = 0;

    // Connection.
    std::string connectSpeed;  // digits, or "LOCAL"
    std::string lockedSpeed;
    std::int16_t comPort = 0;  // 1-15; 0 = no port
    std::string comPortText;
    std::int16_t localMode = 0;  // 1 = local session
    std::int16_t nodeNumber = 0;
    std::int16_t errorCorrected = 0;
    // DOOR32.SYS's line: its type (0 local, 1 serial, 2 telnet) and the descriptor the BBS left
    // open for it (-1: none). The other formats leave both -1.
    std::int16_t commType = -1;
    std::int32_t commHandle = -1;

    // Terminal and toggles.
    std::string graphicsMode;
    std::int16_t colorOn = 0;
    std::int16_t ansiOn = 0;
    std::int16_t localScreenOn = 0;
    std::int16_t printerOn = 0;
    std::int16_t pageBell = 0;
    std::int16_t callerAlarm = 0;

    // Time.
    std::int16_t minutesLeft = 0;
    std::int16_t timeLeft = 0;
    std::int16_t minutesUsed = 0;
    std::string logonTime;  // HH:MM
    std::int16_t logonMinute = 0;
    std::int16_t timeLimit = 0;
    std::int16_t usedToday = 0;
    std::int16_t sysopTimeAdjust = 0;
    std::int16_t doorStartMinute = 0;
    std::int16_t minutesInDoor = 0;

    // BBS and sysop.
    std::string bbsName;
    std::string sysopFirstName;
    std::string sysopLastName;
    std::string sysopName;
    std::string dropBbsName;
    std::string dropSysopFirstName;
    std::string dropSysopLastName;
    std::string dropSysopName;
    std::string sysopNext;

    // Drop-file bookkeeping.
    std::string dropFilePath;
    DropFileType dropFileType = kNoDropFile;
    std::string doorName;
    std::string programVersion;

    KeptValues kept;
};

// The computed time fields as of minute of the day now (hours x 60 + minutes of the clock):
// minutesInDoor since doorStartMinute, minutesUsed since logonMinute (both across midnight),
// and timeLeft = minutesLeft - sysopTimeAdjust - minutesInDoor, never below 0.
void UpdateTimeFields(SessionInfo& session, int now);

}  // namespace dropfiles
