#pragma once
// The PCBoard readers and writers as ReadDropFile and WriteDropFile run them: PCBOARD.SYS
// (type 1) and USERS.SYS (type 2), each with PCBOARD.DAT and the caller's user-file record.

#include <filesystem>
#include <string_view>

#include "dropfiles/drop_file.h"

namespace dropfiles::internal {

void ReadPcboardSys(const DropFileFormat& format, SessionInfo& session,
                    const DropFileContext& context);
void ReadUsersSys(const DropFileFormat& format, SessionInfo& session,
                  const DropFileContext& context);
void WritePcboardSys(const SessionInfo& session, const DropFileContext& context);
void WriteUsersSys(const SessionInfo& session, const DropFileContext& context);

// Shared by the two: PCBOARD.SYS's record taken for type, with the two stops (a record short
// of 128 bytes: "Error reading PCBOARD.SYS", reported with line; a blank speed field: the
// silent end).
void TakePcboardSys(std::string_view record, DropFileType type, const std::filesystem::path& path,
                    int line, SessionInfo& session);
// PCBOARD.DAT, then the caller's user-file record; failures carry line.
void ReadPcboardDatAndUser(SessionInfo& session, const DropFileContext& context, DropFileType type,
                           int line);
// Fails unless the records that the write-back of type changes were read.
void RequireKept(const SessionInfo& session, DropFileType type);

}  // namespace dropfiles::internal
