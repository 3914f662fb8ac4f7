/*
 * Cuts a drop file into a fixed number of text lines and holds the slicing, port and clock helpers
 * that readers share. The slices are views into the caller's text and stop at its ends, so short
 * input gives a short or empty result. The port and logon helpers build on them and write into the
 * session.
 */
#include "dropfiles/internal/text_format.h"

#include <algorithm>

#include "text/basic_number.h"
#include "text/trim.h"

namespace dropfiles::internal {

DropLines::DropLines(std::string_view bytes, int count, Trimming trimming) {
    // DOS text files may end with a ^Z; nothing after it is part of the text.
    bytes = bytes.substr(0, bytes.find('\x1a'));
    lines_.reserve(static_cast<std::size_t>(count));
    while (!bytes.empty() && lines_.size() < static_cast<std::size_t>(count)) {
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        std::string_view line = bytes.substr(0, end);
        // The CR of a CR LF belongs to the line end; a CR anywhere else is data.
        if (end < bytes.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line.substr(0, kDropLineLimit));
        // Without a final LF, end is already the size; the cap keeps end + 1 from stepping past
        // the view.
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    // Counted before the padding: two lines read with a count of 3 give 2, and the third then
    // reads as empty.
    present_ = static_cast<int>(lines_.size());
    lines_.resize(static_cast<std::size_t>(count));
    if (trimming == Trimming::kTrimBlanks) {
        for (std::string& line : lines_)
            line = std::string(text::Trim(line));
    }
}

std::string_view Left(std::string_view s, std::size_t count) {
    return s.substr(0, count);
}

std::string_view Right(std::string_view s, std::size_t count) {
    return s.substr(s.size() - std::min(count, s.size()));
}

std::string_view WithoutRight(std::string_view s, std::size_t count) {
    return s.substr(0, s.size() - std::min(count, s.size()));
}

std::string_view Mid(std::string_view s, std::size_t start, std::size_t count) {
    if (start < 1 || start > s.size()) return {};
    return s.substr(start - 1, count);
}

std::int16_t PortNumber(std::string_view comPortText) {
    return text::ValInt16(Mid(comPortText, 4));
}

// The number starts at the fourth character, so "COM2" gives port 2. Outside 1 to 15 the session
// becomes local; a valid port leaves localMode and connectSpeed as they were.
void ApplyPortRule(SessionInfo& session) {
    const std::int16_t port = PortNumber(session.comPortText);
    if (port >= 1 && port <= 15) {
        session.comPort = port;
        return;
    }
    session.comPort = 0;
    session.localMode = 1;
    session.connectSpeed = "LOCAL";
}

// The first two characters are hours and the last two minutes: "09:45" gives 9 x 60 + 45 = 585.
std::int16_t MinuteOfHourMinute(std::string_view hhmm) {
    return text::ToInt16(text::Val(Left(hhmm, 2)) * 60 + text::Val(Right(hhmm, 2)));
}

void SetLogonFromClock(const text::CivilTime& now, SessionInfo& session) {
    session.logonTime = Left(text::TimeText(now), 5);
    session.logonMinute = MinuteOfHourMinute(session.logonTime);
}

std::string ReplaceAll(std::string_view s, char from, char to) {
    std::string out(s);
    std::replace(out.begin(), out.end(), from, to);
    return out;
}

}  // namespace dropfiles::internal
