#pragma once
// The door's screen: 80 columns, text on rows 1 to 23; rows 24 and 25 of the local screen are
// the sysop's status bar, which the caller never sees. And the attributes the framework gives
// the local screen's own texts.

#include <cstdint>

#include "platform/screen_model.h"

namespace portico {

inline constexpr int kScreenColumns = platform::ScreenModel::kColumns;
inline constexpr int kScreenRows = platform::ScreenModel::kRows;
inline constexpr int kLastTextRow = 23;
inline constexpr int kStatusTopRow = 24;
inline constexpr int kStatusBottomRow = 25;

// The local screen's colour after every Display.
inline constexpr std::uint8_t kBrightWhiteOnBlack =
    platform::MakeAttribute(platform::kBrightWhite, platform::kBlack);
// The status bar's rows.
inline constexpr std::uint8_t kStatusBar =
    platform::MakeAttribute(platform::kBlack, platform::kLightGrey);

}  // namespace portico
