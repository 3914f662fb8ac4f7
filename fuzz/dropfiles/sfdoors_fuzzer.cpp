// Arbitrary bytes as SFDOORS.DAT, read and written back.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dropfiles::SessionInfo session;
    dropfiles::ReadSfdoors(fuzzing::Bytes(data, size), fuzzing::kNow, session);
    (void)dropfiles::WriteSfdoors(session);
    return 0;
}
