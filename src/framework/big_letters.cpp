// BigText: a short text in 8 x 8 letters on the local screen, for the fatal-error banners.

#include "framework/door.h"
#include "framework/font8x8.h"

namespace portico {

void Door::BigText(std::string_view text, std::string_view fill, int row, int col, int attribute) {
    platform::ScreenModel& screen = platform_.console.Screen();
    const platform::Cell dot{
        fill.empty() ? std::uint8_t{219} : static_cast<std::uint8_t>(fill.front()),
        static_cast<std::uint8_t>(attribute)};
    for (int r = 0; r < 8; ++r) {
        for (std::size_t k = 0; k < text.size(); ++k) {
            const std::uint8_t bits =
                GlyphOf(static_cast<unsigned char>(text[k]))[static_cast<std::size_t>(r)];
            for (int b = 0; b < 8; ++b) {
                if (bits & (0x80 >> b)) screen.Set(row + r, col + static_cast<int>(k) * 8 + b, dot);
            }
        }
    }
}

}  // namespace portico
