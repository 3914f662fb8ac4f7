// Arbitrary bytes as PCBOARD.SYS, PCBOARD.DAT and the user file, read and written back.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dropfiles::SessionInfo session;
    const auto parts = fuzzing::Parts(fuzzing::Bytes(data, size), 3);
    if (!dropfiles::ReadPcboardSysRecord(parts[0], dropfiles::kPcboardSys, session)) return 0;
    if (!dropfiles::ReadPcboardDat(parts[1], session)) return 0;
    const auto offset = dropfiles::UserRecordOffset(session.userRecordNumber);
    if (!offset || *offset >= parts[2].size()) return 0;
    dropfiles::ReadUserRecord(parts[2].substr(*offset, dropfiles::kUserRecordSize),
                              dropfiles::kPcboardSys, session);
    (void)dropfiles::WritePcboardSysRecord(session, dropfiles::kPcboardSys);
    (void)dropfiles::WriteUserRecord(session);
    return 0;
}
