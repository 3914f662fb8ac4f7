// Arbitrary bytes as GTUSER.BBS, with arbitrary port and node lines of the configuration.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dropfiles::SessionInfo session;
    const auto parts = fuzzing::Parts(fuzzing::Bytes(data, size), 3);
    dropfiles::ApplyGtuserPortAndNode(std::string(parts[0]), std::string(parts[1]), session);
    dropfiles::ReadGtuser(parts[2], fuzzing::kNow, session);
    return 0;
}
