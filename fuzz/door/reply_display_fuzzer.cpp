// Any bytes as a reply file from another board, at the door's start: when its third line names
// the caller it is shown page by page (the caller pressing Enter at each pause, and E once),
// and deleted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door_on_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::WriteFile("A.REP", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzzing::DoorOnFakes door(std::string(8, '\r') + "e" + std::string(8, '\r'));
    door.Check([&] { door.app.ShowReplies(); });
    return 0;
}
