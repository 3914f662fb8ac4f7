// Arbitrary bytes as DORINFOx.DEF, read and written back.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dropfiles::SessionInfo session;
    session.dropFilePath = "D:\\BBS\\DORINFO3.DEF";
    dropfiles::ReadDorinfo(fuzzing::Bytes(data, size), fuzzing::kNow, session);
    (void)dropfiles::WriteDorinfo(session);
    return 0;
}
