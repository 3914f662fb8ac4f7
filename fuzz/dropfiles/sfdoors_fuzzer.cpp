// Arbitrary bytes as SFDOORS.DAT, read, written back and read again.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"
#include "fuzz/dropfiles/round_trip.h"

namespace {

dropfiles::SessionInfo Read(std::string_view bytes) {
    dropfiles::SessionInfo session;
    dropfiles::ReadSfdoors(bytes, fuzzing::kNow, session);
    dropfiles::DeriveNameAndMode(session);
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dropfiles::SessionInfo first = Read(fuzzing::Bytes(data, size));
    fuzzing::RequireSameSession(first, Read(dropfiles::WriteSfdoors(fuzzing::AfterVisit(first))));
    return 0;
}
