#pragma once
// What the text drop-file formats share: their lines as read, and the rules for ports, times
// and flags that several of them apply.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/session_info.h"
#include "text/civil_time.h"

namespace dropfiles::internal {

enum class Trimming { kTrimBlanks, kAsRead };

// The longest line of a text drop file that is kept; the rest of a longer one is dropped (no
// BBS writes a field half as long, and the door shows each in one line of the screen).
inline constexpr std::size_t kDropLineLimit = 255;

// The first count lines of a text drop file, numbered from 1, each cut to kDropLineLimit. A
// line the file does not have is empty.
class DropLines {
  public:
    DropLines(std::string_view bytes, int count, Trimming trimming);
    const std::string& operator[](int n) const {
        return lines_.at(static_cast<std::size_t>(n - 1));
    }
    // How many of the lines the file had.
    int Present() const { return present_; }

  private:
    std::vector<std::string> lines_;
    int present_ = 0;
};

// -1 for on, 0 for off: the flags the drop files and the sysop's toggles carry.
constexpr std::int16_t Flag(bool on) {
    return on ? -1 : 0;
}

// BASIC's LEFT$, RIGHT$ and MID$ (start from 1): never out of range.
std::string_view Left(std::string_view s, std::size_t count);
std::string_view Right(std::string_view s, std::size_t count);
std::string_view Mid(std::string_view s, std::size_t start,
                     std::size_t count = std::string_view::npos);

// s without its last count characters.
std::string_view WithoutRight(std::string_view s, std::size_t count);

// The number in a port text without its first three characters: "COM2:" gives 2.
std::int16_t PortNumber(std::string_view comPortText);

// The port from comPortText: 1 to 15 is comPort; anything else means a caller at the console
// (comPort 0, localMode on, connectSpeed "LOCAL").
void ApplyPortRule(SessionInfo& session);

// Minute of the day of an HH:MM text: the number in its first two characters x 60 + the
// number in its last two ("9:05" gives 545 as "09:05" does).
std::int16_t MinuteOfHourMinute(std::string_view hhmm);

// logonTime and logonMinute from the clock.
void SetLogonFromClock(const text::CivilTime& now, SessionInfo& session);

// The text with every occurrence of from replaced by to.
std::string ReplaceAll(std::string_view s, char from, char to);

}  // namespace dropfiles::internal
