// Arbitrary bytes as DORINFOx.DEF, read, written back and read again.
#include "fuzz/dropfiles/round_trip.h"

namespace {

dropfiles::SessionInfo Read(std::string_view bytes) {
    dropfiles::SessionInfo session;
    session.dropFilePath = "D:\\BBS\\DORINFO3.DEF";
    return fuzzing::ReadText<dropfiles::ReadDorinfo>(bytes, session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto first = Read(fuzzing::Bytes(data, size));
    const auto again = Read(dropfiles::WriteDorinfo(fuzzing::AfterVisit(first)));
    if (first.localMode) {
        // A local session's port goes back as "COM0", whatever line 4 said.
        fuzzing::RequireSameSession(first, again, {"comPort", "comPortText"});
    } else {
        fuzzing::RequireSameSession(first, again);
    }
    return 0;
}
