// Arbitrary bytes as DORINFOx.DEF, read, written back and read again.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"
#include "fuzz/dropfiles/round_trip.h"

namespace {

dropfiles::SessionInfo Read(std::string_view bytes) {
    dropfiles::SessionInfo session;
    session.dropFilePath = "D:\\BBS\\DORINFO3.DEF";
    dropfiles::ReadDorinfo(bytes, fuzzing::kNow, session);
    dropfiles::DeriveNameAndMode(session);
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dropfiles::SessionInfo first = Read(fuzzing::Bytes(data, size));
    const dropfiles::SessionInfo again = Read(dropfiles::WriteDorinfo(fuzzing::AfterVisit(first)));
    if (first.localMode) {
        // A local session's port goes back as "COM0", whatever line 4 said.
        fuzzing::RequireSameSession(first, again, {"comPort", "comPortText"});
    } else {
        fuzzing::RequireSameSession(first, again);
    }
    return 0;
}
