// Arbitrary bytes as DOOR32.SYS, read (no host reads it back, so there is no writer).
#include "fuzz/dropfiles/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)fuzzing::ReadText<dropfiles::ReadDoor32Sys>(fuzzing::Bytes(data, size));
    return 0;
}
