// Arbitrary bytes as DOOR.SYS, read and written back.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dropfiles::SessionInfo session;
    dropfiles::ReadDoorSys(fuzzing::Bytes(data, size), fuzzing::kNow, session);
    (void)dropfiles::WriteDoorSys(session);
    return 0;
}
