#pragma once
// The drop-file formats as functions of bytes: each reader takes the file's bytes (and the
// time of day where the format needs it) into SessionInfo, each writer gives the bytes of
// the file to write back. ReadDropFile and WriteDropFile (drop_file.h) do the file work around
// them; tests and fuzz targets call them directly.
//
// Text formats hold one value a line, lines ending CR LF (a bare LF is accepted, and a DOS
// end-of-file mark, byte 26, ends the text). A line the file does not have reads as empty.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dropfiles/drop_file.h"
#include "dropfiles/session_info.h"
#include "text/civil_time.h"

namespace dropfiles {

// What ReadDropFile does after every reader: userFirstName from userName when the file gave
// none (the part before its first blank), and localMode on exactly when connectSpeed is
// "LOCAL".
void DeriveNameAndMode(SessionInfo& session);

// DOOR.SYS, up to 52 lines; written back with 32, 33 or 52 lines as it came.
void ReadDoorSys(std::string_view bytes, const text::CivilTime& now, SessionInfo& session);
std::string WriteDoorSys(const SessionInfo& session);

// CALLINFO.BBS, 36 lines; the connect speed as a code on line 2.
void ReadCallinfo(std::string_view bytes, SessionInfo& session);
std::string WriteCallinfo(const SessionInfo& session);

// USERINFO.DAT, 19 lines, read after the DOOR.SYS beside it.
void ReadUserinfo(std::string_view bytes, SessionInfo& session);
std::string WriteUserinfo(const SessionInfo& session);

// DORINFOx.DEF, 13 lines; the node is the x of the file name in session.dropFilePath.
void ReadDorinfo(std::string_view bytes, const text::CivilTime& now, SessionInfo& session);
std::string WriteDorinfo(const SessionInfo& session);

// GTUSER.BBS, one line of words; read only. comPort and nodeNumber come from the door's
// configuration file (ApplyGtuserPortAndNode) before the line is read.
void ApplyGtuserPortAndNode(const std::optional<std::string>& line5,
                            const std::optional<std::string>& line6, SessionInfo& session);
void ReadGtuser(std::string_view bytes, const text::CivilTime& now, SessionInfo& session);
// The security level a GTUSER.BBS line's first character codes.
std::int32_t GtuserSecurityLevel(char code);

// DOOR32.SYS, 11 lines; read only. The line's type and handle go to commType and commHandle.
void ReadDoor32Sys(std::string_view bytes, const text::CivilTime& now, SessionInfo& session);

// SFDOORS.DAT, 33 lines.
void ReadSfdoors(std::string_view bytes, const text::CivilTime& now, SessionInfo& session);
std::string WriteSfdoors(const SessionInfo& session);

// TRIBBS.SYS, 18 lines, read without trimming; it names the sysop.
void ReadTribbs(std::string_view bytes, const text::CivilTime& now, SessionInfo& session);
std::string WriteTribbs(const SessionInfo& session);

// The PCBoard binary records. Each reader takes a record of at least its size
// (kPcboardSysSize, kUserRecordSize, UsersSysSize) and keeps it in session.kept; each writer
// gives that kept record with the visit's fields set, at the kept record's size.
inline constexpr std::size_t kPcboardSysSize = 128;
inline constexpr std::size_t kUserRecordSize = 400;
inline constexpr std::size_t kUsersSysSize = 258;       // below version 1500
inline constexpr std::size_t kUsersSysAliasSize = 285;  // version 1500 and later
inline constexpr std::size_t kPcboardDatLines = 119;

// PCBOARD.SYS. type is kPcboardSys or kUsersSys: the password, the caller's name and offset 80
// belong to kPcboardSys only. Returns false when the connect speed field is blank, and then
// takes nothing.
bool ReadPcboardSysRecord(std::string_view record, DropFileType type, SessionInfo& session);
std::string WritePcboardSysRecord(const SessionInfo& session, DropFileType type);

// PCBOARD.DAT: sets sysopNext from line 78 and gives the user file's path (line 29, as read).
// Nothing when the file has fewer than 119 lines.
std::optional<std::string> ReadPcboardDat(std::string_view bytes, SessionInfo& session);

// The caller's record in the PCBoard user file.
void ReadUserRecord(std::string_view record, DropFileType type, SessionInfo& session);
std::string WriteUserRecord(const SessionInfo& session);
// Where record userRecordNumber (from 1) starts, or nothing for a number below 1.
std::optional<std::uint64_t> UserRecordOffset(std::int16_t userRecordNumber);

// USERS.SYS: the record's size is decided by the version in its first two bytes (nothing when
// fewer than two bytes are given).
std::optional<std::size_t> UsersSysSize(std::string_view bytes);
void ReadUsersSysRecord(std::string_view record, SessionInfo& session);
std::string WriteUsersSysRecord(const SessionInfo& session, const text::CivilTime& now);

// The day number USERS.SYS keeps an expiration date (YYMMDD) as.
std::uint16_t DayNumber(std::string_view yymmdd);

}  // namespace dropfiles
