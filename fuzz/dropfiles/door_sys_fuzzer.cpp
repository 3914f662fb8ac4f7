// Arbitrary bytes as DOOR.SYS, read, written back and read again.
#include "fuzz/dropfiles/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzzing::Bytes(data, size);
    const auto first = fuzzing::ReadText<dropfiles::ReadDoorSys>(input);
    const std::string written = dropfiles::WriteDoorSys(fuzzing::AfterVisit(first));
    // The file goes back in its length class: when line 33 or 34 was empty, the lines after it
    // stay behind, so the second reading is that of the input cut where the writer stopped.
    // The date of the last call is converted on reading ("12/21/94" becomes "12-21-94"); a
    // line that is no such date changes again at each reading.
    const auto kept = fuzzing::FirstLines(input, fuzzing::LineCount(written));
    fuzzing::RequireSameSession(fuzzing::ReadText<dropfiles::ReadDoorSys>(kept),
                                fuzzing::ReadText<dropfiles::ReadDoorSys>(written),
                                {"lastCallDate"});
    return 0;
}
