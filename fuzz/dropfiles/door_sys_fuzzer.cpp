// Arbitrary bytes as DOOR.SYS, read, written back and read again.
#include "dropfiles/formats.h"
#include "fuzz/dropfiles/fuzz_input.h"
#include "fuzz/dropfiles/round_trip.h"

namespace {

dropfiles::SessionInfo Read(std::string_view bytes) {
    dropfiles::SessionInfo session;
    dropfiles::ReadDoorSys(bytes, fuzzing::kNow, session);
    dropfiles::DeriveNameAndMode(session);
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzzing::Bytes(data, size);
    const std::string written = dropfiles::WriteDoorSys(fuzzing::AfterVisit(Read(input)));
    // The file goes back in its length class: when line 33 or 34 was empty, the lines after it
    // stay behind, so the second reading is that of the input cut where the writer stopped.
    // The date of the last call is converted on reading ("12/21/94" becomes "12-21-94"); a
    // line that is no such date changes again at each reading.
    fuzzing::RequireSameSession(Read(fuzzing::FirstLines(input, fuzzing::LineCount(written))),
                                Read(written), {"lastCallDate"});
    return 0;
}
