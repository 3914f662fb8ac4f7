// Arbitrary bytes as CALLINFO.BBS, read and written back.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dropfiles::SessionInfo session;
    dropfiles::ReadCallinfo(fuzzing::Bytes(data, size), session);
    (void)dropfiles::WriteCallinfo(session);
    return 0;
}
