/*
 * Runs a format's table of lines in both directions. Reading takes the rows in table order between
 * the layout's two optional hooks, so a row may use what an earlier one stored, and the second
 * hook can override them all. Writing walks the same rows and ends each line with CR LF.
 */
#include "dropfiles/internal/text_layout.h"

#include "text/lines.h"  // kCrLf

namespace dropfiles::internal {
namespace {

// What a reader holds of a kept line: the line, or the number in it as decimal text.
std::string KeptText(Keep keep, std::string_view line) {
    switch (keep) {
        case Keep::kNumber16:
            return std::to_string(text::ValInt16(line));
        case Keep::kNumber32:
            return std::to_string(text::ValInt32(line));
        case Keep::kText:
        case Keep::kNothing:
            break;
    }
    return std::string(line);
}

}  // namespace

void ReadLines(const TextLayout& layout, std::string_view bytes, const text::CivilTime& now,
               SessionInfo& session) {
    session.dropFileType = layout.type;
    if (layout.before != nullptr) layout.before(now, session);
    const DropLines line(bytes, layout.lines, layout.trimming);
    // Lines kept by an earlier read would otherwise stay under numbers this layout does not keep.
    session.kept.lines.clear();
    for (const LineField& field : layout.fields) {
        if (field.keep != Keep::kNothing)
            session.kept.lines[field.line] = KeptText(field.keep, line[field.line]);
        if (field.read != nullptr) field.read(line[field.line], session);
    }
    if (layout.after != nullptr) layout.after(now, session);
}

std::string WriteLines(const TextLayout& layout, const SessionInfo& session) {
    std::string bytes;
    for (const LineField& field : layout.fields) {
        // Ends the whole output, not just this row: lines are known by position, so a gap would
        // shift the later ones.
        if (field.presence == Presence::kWhileKept && session.kept.Line(field.line).empty()) break;
        bytes += field.write(session, field.line);
        bytes += text::kCrLf;
    }
    return bytes;
}

std::string WriteKept(const SessionInfo& session, int line) {
    return session.kept.Line(line);
}

// Seconds must go before the minute is worked out: "08:15:30" is cut to "08:15", which gives 495.
void ReadLogonOfFirstFive(std::string_view line, SessionInfo& session) {
    session.logonTime = std::string(text::Trim(Left(line, 5)));
    session.logonMinute = MinuteOfHourMinute(session.logonTime);
}

}  // namespace dropfiles::internal
