// Copies the local screen into a buffer: character in the low byte, attribute in the high.

#include "framework/door.h"

namespace portico {

void Door::SaveScreen(ScreenBuffer& buffer, int, bool) const {
    const auto cells = platform_.console.Screen().Cells();
    for (std::size_t i = 0; i < buffer.size() && i < cells.size(); ++i) {
        buffer[i] = static_cast<std::uint16_t>(cells[i].character | (cells[i].attribute << 8));
    }
}

}  // namespace portico
