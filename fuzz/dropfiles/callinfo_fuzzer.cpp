// Arbitrary bytes as CALLINFO.BBS, read, written back and read again.
#include "fuzz/dropfiles/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto first = fuzzing::ReadText<dropfiles::ReadCallinfo>(fuzzing::Bytes(data, size));
    const std::string written = dropfiles::WriteCallinfo(fuzzing::AfterVisit(first));
    fuzzing::RequireSameSession(first, fuzzing::ReadText<dropfiles::ReadCallinfo>(written));
    return 0;
}
