// Arbitrary bytes as PCBOARD.SYS, PCBOARD.DAT and the user file, read, written back and, where
// the records are whole, read again.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"
#include "fuzz/dropfiles/round_trip.h"

namespace {

// PCBOARD.SYS, PCBOARD.DAT and the caller's user record; false where the door stops.
bool Read(std::string_view pcboardSys, std::string_view pcboardDat, std::string_view userFile,
          bool atItsNumber, dropfiles::SessionInfo& session) {
    if (!dropfiles::ReadPcboardSysRecord(pcboardSys, dropfiles::kPcboardSys, session)) return false;
    if (!dropfiles::ReadPcboardDat(pcboardDat, session)) return false;
    std::string_view record = userFile;
    if (atItsNumber) {
        const auto offset = dropfiles::UserRecordOffset(session.userRecordNumber);
        if (!offset || *offset >= userFile.size()) return false;
        record = userFile.substr(*offset, dropfiles::kUserRecordSize);
    }
    dropfiles::ReadUserRecord(record, dropfiles::kPcboardSys, session);
    dropfiles::DeriveNameAndMode(session);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzing::Parts(fuzzing::Bytes(data, size), 3);
    dropfiles::SessionInfo first;
    if (!Read(parts[0], parts[1], parts[2], true, first)) return 0;
    const dropfiles::SessionInfo visit = fuzzing::AfterVisit(first);
    const std::string pcboardSys = dropfiles::WritePcboardSysRecord(visit, dropfiles::kPcboardSys);
    const std::string userRecord = dropfiles::WriteUserRecord(visit);
    // The door reads only whole records (a shorter one, or a record number below 1, stops it
    // before this).
    const auto offset = dropfiles::UserRecordOffset(first.userRecordNumber);
    if (parts[0].size() < dropfiles::kPcboardSysSize || !offset ||
        *offset + dropfiles::kUserRecordSize > parts[2].size())
        return 0;
    dropfiles::SessionInfo again;
    if (!Read(pcboardSys, parts[1], userRecord, false, again)) std::abort();
    // The date of the last call is turned from YYMMDD into MM-DD-YY and back; six bytes that
    // are no such date change at each reading.
    fuzzing::RequireSameSession(first, again, {"lastCallDate"});
    return 0;
}
