// Any bytes as the journal: the caller lists the index page by page, then reads the entry of
// the first title the file holds (as the caller would type it), so the index, the title search
// and the entry reader all run over the fuzzed file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door_on_fakes.h"
#include "text/casing.h"

namespace {

// The first title of the library as a caller can type it: up to 40 characters of 32-127.
std::string FirstTitle(std::string_view library) {
    for (std::size_t at = 0; at < library.size();) {
        std::size_t end = library.find('\n', at);
        if (end == std::string_view::npos) end = library.size();
        if (library[at] == '@') {
            std::string name;
            for (std::size_t i = at + 1; i < end && name.size() < 40; ++i) {
                const auto c = static_cast<unsigned char>(library[i]);
                if (c < 32 || c > 126) break;
                name += static_cast<char>(c);
            }
            return name;
        }
        at = end + 1;
    }
    return "NONE";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view library(reinterpret_cast<const char*>(data), size);
    fuzzing::WriteFile("slv.jnl", library);
    // The index: More three times, then Quit; the entry: its name, then Enter at each pause.
    const std::string typed = "1MMMQ2" + FirstTitle(library) + "\r" + std::string(64, '\r');
    fuzzing::DoorOnFakes door(typed);
    door.Check([&] {
        door.app.ShowJournal();
        door.app.ShowJournal();
    });
    return 0;
}
