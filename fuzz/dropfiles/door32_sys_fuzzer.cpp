// Arbitrary bytes as DOOR32.SYS, read (no host reads it back, so there is no writer).
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dropfiles::SessionInfo session;
    dropfiles::ReadDoor32Sys(fuzzing::Bytes(data, size), fuzzing::kNow, session);
    dropfiles::DeriveNameAndMode(session);
    return 0;
}
