// Arbitrary bytes as the DOOR.SYS and USERINFO.DAT pair, read; USERINFO.DAT written back and
// the pair read again.
#include "fuzz/dropfiles/round_trip.h"

namespace {

dropfiles::SessionInfo Read(std::string_view doorSys, std::string_view userinfo) {
    return fuzzing::ReadText<dropfiles::ReadUserinfo>(
        userinfo, fuzzing::ReadText<dropfiles::ReadDoorSys>(doorSys));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzing::Parts(fuzzing::Bytes(data, size), 2);
    const auto first = Read(parts[0], parts[1]);
    const std::string written = dropfiles::WriteUserinfo(fuzzing::AfterVisit(first));
    fuzzing::RequireSameSession(first, Read(parts[0], written));
    return 0;
}
