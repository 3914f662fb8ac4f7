// Arbitrary bytes as PCBOARD.SYS, PCBOARD.DAT, the user file and USERS.SYS, read, written back
// and, where the records are whole, read again.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"
#include "fuzz/dropfiles/round_trip.h"

namespace {

// The four files as the USERS.SYS reader takes them; false where the door stops. A user
// record that the file does not reach is left out.
bool Read(std::string_view pcboardSys, std::string_view pcboardDat, std::string_view userFile,
          bool atItsNumber, std::string_view usersSys, dropfiles::SessionInfo& session) {
    if (!dropfiles::ReadPcboardSysRecord(pcboardSys, dropfiles::kUsersSys, session)) return false;
    if (!dropfiles::ReadPcboardDat(pcboardDat, session)) return false;
    std::string_view record = userFile;
    if (atItsNumber) {
        const auto offset = dropfiles::UserRecordOffset(session.userRecordNumber);
        record = offset && *offset < userFile.size()
                     ? userFile.substr(*offset, dropfiles::kUserRecordSize)
                     : std::string_view();
    }
    if (!record.empty()) dropfiles::ReadUserRecord(record, dropfiles::kUsersSys, session);
    const auto usersSize = dropfiles::UsersSysSize(usersSys);
    if (!usersSize) return false;
    dropfiles::ReadUsersSysRecord(usersSys.substr(0, *usersSize), session);
    dropfiles::DeriveNameAndMode(session);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzing::Parts(fuzzing::Bytes(data, size), 4);
    dropfiles::SessionInfo first;
    if (!Read(parts[0], parts[1], parts[2], true, parts[3], first)) return 0;
    const dropfiles::SessionInfo visit = fuzzing::AfterVisit(first);
    const std::string pcboardSys = dropfiles::WritePcboardSysRecord(visit, dropfiles::kUsersSys);
    const std::string userRecord = dropfiles::WriteUserRecord(visit);
    const std::string usersSys = dropfiles::WriteUsersSysRecord(visit, fuzzing::kNow);
    // The door reads only whole records (a shorter one, or a record number below 1, stops it
    // before this).
    const auto offset = dropfiles::UserRecordOffset(first.userRecordNumber);
    if (parts[0].size() < dropfiles::kPcboardSysSize || !offset ||
        *offset + dropfiles::kUserRecordSize > parts[2].size() ||
        parts[3].size() < first.kept.usersSys.size())
        return 0;
    dropfiles::SessionInfo again;
    if (!Read(pcboardSys, parts[1], userRecord, false, usersSys, again)) std::abort();
    // The date of the last call is turned from YYMMDD into MM-DD-YY and back; six bytes that
    // are no such date change at each reading.
    fuzzing::RequireSameSession(first, again, {"lastCallDate"});
    return 0;
}
