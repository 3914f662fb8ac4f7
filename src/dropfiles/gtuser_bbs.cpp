// GTUSER.BBS: one line of blank-separated words, read only. It carries neither port nor node;
// those come from lines 5 and 6 of the door's configuration file.
//
//   word 1  its first character codes the security level
//   word 2  first name          word 3  last name (";" for none)
//   word 5  speeds: "locked,connect" or "connect"; LOCAL in it means a caller at the console
//   word 6  "ANSI" for colour   word 7  date of the last call
//   words 8 and 9  minutes allowed, the smaller counts
//   the last five characters of the line: the logon time, HH:MM

#include <algorithm>
#include <array>

#include "dropfiles/formats.h"
#include "dropfiles/internal/text_format.h"
#include "text/basic_number.h"
#include "text/trim.h"

namespace dropfiles {
namespace {

constexpr std::size_t kWords = 9;

// Words 1 to 9. Word n runs from the (n-1)-th blank to the n-th, trimmed; the blank that ends
// word 7 is searched from the second character after the one that starts it. A line with
// fewer blanks has its last word run to the end of the line, and the words after it are
// empty.
std::array<std::string, kWords> Words(std::string_view line) {
    std::array<std::string, kWords> words;
    std::size_t start = 0;  // just after the previous blank
    for (std::size_t n = 1; n <= kWords && start <= line.size(); ++n) {
        const std::size_t from = n == 7 ? start + 1 : start;
        const std::size_t blank =
            from < line.size() ? line.find(' ', from) : std::string_view::npos;
        if (blank == std::string_view::npos) {
            words[n - 1] = std::string(text::Trim(line.substr(start)));
            break;
        }
        words[n - 1] = std::string(text::Trim(line.substr(start, blank - start)));
        start = blank + 1;
    }
    return words;
}

}  // namespace

std::int32_t GtuserSecurityLevel(char code) {
    if (code >= '0' && code <= '9') return 110 - code;
    if (code >= 'A' && code <= 'Z') return 117 - code;
    if (code >= 'a' && code <= 'z') return 123 - code;
    return 63;
}

void ApplyGtuserPortAndNode(const std::optional<std::string>& line5,
                            const std::optional<std::string>& line6, SessionInfo& session) {
    session.comPort = 0;
    if (line5) {
        session.comPortText = std::string(text::Trim(*line5));
        session.comPort = text::ValInt16(session.comPortText);
    }
    if (session.comPort < 1) session.comPort = 1;
    session.nodeNumber = line6 ? text::ValInt16(*line6) : std::int16_t{0};
    if (session.nodeNumber < 1) session.nodeNumber = 1;
}

void ReadGtuser(std::string_view bytes, const text::CivilTime& now, SessionInfo& session) {
    session.dropFileType = kGtuserBbs;
    session.kept.lines.clear();
    const internal::DropLines lines(bytes, 1, internal::Trimming::kTrimBlanks);
    const std::string_view line = lines[1];
    const auto words = Words(line);

    session.securityLevel = GtuserSecurityLevel(line.empty() ? '\0' : line.front());
    session.userFirstName = words[1];
    session.userLastName = words[2] == ";" ? " " : words[2];
    session.userName = session.userFirstName + " " + session.userLastName;

    const std::string& speeds = words[4];
    if (const auto comma = speeds.find(','); comma != std::string::npos) {
        session.lockedSpeed = std::string(text::TrimLeft(speeds.substr(0, comma)));
        session.connectSpeed = std::string(text::TrimRight(speeds.substr(comma + 1)));
    } else {
        session.connectSpeed = speeds;
    }
    if (speeds.find("LOCAL") != std::string::npos) {
        session.connectSpeed = "LOCAL";
        session.localMode = 1;
    }
    if (words[5] == "ANSI") session.colorOn = -1;
    session.lastCallDate = words[6];

    session.logonTime = std::string(internal::Right(line, 5));
    session.logonMinute = internal::MinuteOfHourMinute(session.logonTime);
    int sinceLogon = text::MinuteOfDay(now) - session.logonMinute;
    if (sinceLogon < 0) sinceLogon += 1440;
    const int allowed = std::min(text::ValInt16(words[7]), text::ValInt16(words[8]));
    session.minutesLeft = text::ToInt16(allowed - sinceLogon);
    session.localScreenOn = -1;
}

}  // namespace dropfiles
