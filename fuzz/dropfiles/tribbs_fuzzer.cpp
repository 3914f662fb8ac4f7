// Arbitrary bytes as TRIBBS.SYS, read, written back and read again.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"
#include "fuzz/dropfiles/round_trip.h"

namespace {

dropfiles::SessionInfo Read(std::string_view bytes) {
    dropfiles::SessionInfo session;
    dropfiles::ReadTribbs(bytes, fuzzing::kNow, session);
    dropfiles::DeriveNameAndMode(session);
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dropfiles::SessionInfo first = Read(fuzzing::Bytes(data, size));
    const dropfiles::SessionInfo again = Read(dropfiles::WriteTribbs(fuzzing::AfterVisit(first)));
    if (first.lockedSpeed == "LOCAL" && first.connectSpeed != "LOCAL") {
        // A locked speed of "LOCAL" goes back as "0", which reads as the connect speed.
        fuzzing::RequireSameSession(first, again, {"lockedSpeed"});
    } else {
        fuzzing::RequireSameSession(first, again);
    }
    return 0;
}
