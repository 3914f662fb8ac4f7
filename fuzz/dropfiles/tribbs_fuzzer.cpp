// Arbitrary bytes as TRIBBS.SYS, read, written back and read again.
#include "fuzz/dropfiles/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto first = fuzzing::ReadText<dropfiles::ReadTribbs>(fuzzing::Bytes(data, size));
    const std::string written = dropfiles::WriteTribbs(fuzzing::AfterVisit(first));
    const auto again = fuzzing::ReadText<dropfiles::ReadTribbs>(written);
    if (first.lockedSpeed == "LOCAL" && first.connectSpeed != "LOCAL") {
        // A locked speed of "LOCAL" goes back as "0", which reads as the connect speed.
        fuzzing::RequireSameSession(first, again, {"lockedSpeed"});
    } else {
        fuzzing::RequireSameSession(first, again);
    }
    return 0;
}
