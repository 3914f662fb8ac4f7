// Arbitrary bytes as PCBOARD.SYS, PCBOARD.DAT, the user file and USERS.SYS, read and written back.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dropfiles::SessionInfo session;
    const auto parts = fuzzing::Parts(fuzzing::Bytes(data, size), 4);
    if (!dropfiles::ReadPcboardSysRecord(parts[0], dropfiles::kUsersSys, session)) return 0;
    if (!dropfiles::ReadPcboardDat(parts[1], session)) return 0;
    if (const auto offset = dropfiles::UserRecordOffset(session.userRecordNumber);
        offset && *offset < parts[2].size()) {
        dropfiles::ReadUserRecord(parts[2].substr(*offset, dropfiles::kUserRecordSize),
                                  dropfiles::kUsersSys, session);
    }
    const auto usersSize = dropfiles::UsersSysSize(parts[3]);
    if (!usersSize) return 0;
    dropfiles::ReadUsersSysRecord(parts[3].substr(0, *usersSize), session);
    (void)dropfiles::WritePcboardSysRecord(session, dropfiles::kUsersSys);
    (void)dropfiles::WriteUserRecord(session);
    (void)dropfiles::WriteUsersSysRecord(session, fuzzing::kNow);
    return 0;
}
