// Arbitrary bytes as SFDOORS.DAT, read, written back and read again.
#include "fuzz/dropfiles/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto first = fuzzing::ReadText<dropfiles::ReadSfdoors>(fuzzing::Bytes(data, size));
    const std::string written = dropfiles::WriteSfdoors(fuzzing::AfterVisit(first));
    fuzzing::RequireSameSession(first, fuzzing::ReadText<dropfiles::ReadSfdoors>(written));
    return 0;
}
