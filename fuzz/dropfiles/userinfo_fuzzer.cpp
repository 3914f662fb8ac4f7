// Arbitrary bytes as the DOOR.SYS and USERINFO.DAT pair, read and written back.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dropfiles::SessionInfo session;
    const auto parts = fuzzing::Parts(fuzzing::Bytes(data, size), 2);
    dropfiles::ReadDoorSys(parts[0], fuzzing::kNow, session);
    dropfiles::ReadUserinfo(parts[1], session);
    (void)dropfiles::WriteUserinfo(session);
    return 0;
}
