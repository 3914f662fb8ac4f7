#pragma once
// A text drop file's layout as data. Each format declares its lines once, in a table of
// LineField rows in line order: what the line is read into, what is written back on it, and
// whether the reader keeps it for the writer. ReadLines and WriteLines run such a table, so a
// format's reader and writer cannot disagree about where a value lives.
//
// The cells of a row are small functions, most of them made from a SessionInfo member by the
// templates below (ReadText<&SessionInfo::userName>); what is odd about one format's line is a
// function of that format's own file.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "dropfiles/internal/text_format.h"
#include "dropfiles/session_info.h"
#include "text/basic_number.h"
#include "text/civil_time.h"
#include "text/trim.h"

namespace dropfiles::internal {

// What a reader keeps of a line for the writer: nothing, the line as read, or the number in it
// (held as its decimal text, so that it goes back as a number of that width).
enum class Keep { kNothing, kText, kNumber16, kNumber32 };

// Whether a line is always written, or only while its kept line is not empty: the file then
// ends before the first such line that is empty (DOOR.SYS keeps its length class that way).
enum class Presence { kAlways, kWhileKept };

// Takes one line (as read: trimmed where the format trims) into the session.
using LineReader = void (*)(std::string_view line, SessionInfo& session);
// The text of line `line` to write back.
using LineText = std::string (*)(const SessionInfo& session, int line);

// The kept line as it was held: what a line the door does not interpret goes back as.
std::string WriteKept(const SessionInfo& session, int line);

struct LineField {
    int line;                    // from 1
    Keep keep = Keep::kNothing;  // held for the writer
    LineReader read = nullptr;   // nullptr: the line gives the session nothing more
    LineText write = WriteKept;
    Presence presence = Presence::kAlways;
};

// Work a format does around its lines: defaults and the clock before them, rules that join
// several lines after them.
using LayoutStep = void (*)(const text::CivilTime& now, SessionInfo& session);

struct TextLayout {
    DropFileType type;
    int lines;  // how many lines the reader reads
    Trimming trimming;
    std::span<const LineField> fields;  // lines 1 to `lines`, in order
    LayoutStep before = nullptr;
    LayoutStep after = nullptr;
};

// Every line from 1 to layout.lines has its row, in order: nothing is left out or said twice.
constexpr bool CoversEveryLine(const TextLayout& layout) {
    if (static_cast<int>(layout.fields.size()) != layout.lines) return false;
    for (int n = 1; n <= layout.lines; ++n) {
        if (layout.fields[static_cast<std::size_t>(n - 1)].line != n) return false;
    }
    return true;
}

// Sets dropFileType, runs before, takes the first layout.lines lines (a missing line reads as
// empty), then runs after. The lines kept before are replaced by this file's.
void ReadLines(const TextLayout& layout, std::string_view bytes, const text::CivilTime& now,
               SessionInfo& session);

// The file's bytes, CR LF after each line.
std::string WriteLines(const TextLayout& layout, const SessionInfo& session);

// The cells most lines are made of, for a member of SessionInfo.
template <auto Member>
using MemberType = std::remove_cvref_t<decltype(std::declval<SessionInfo&>().*Member)>;

// The line as it is.
template <auto Member>
void ReadText(std::string_view line, SessionInfo& session) {
    session.*Member = std::string(line);
}

// The line without the blanks around it (for a format whose lines are read as they stand).
template <auto Member>
void ReadTrimmed(std::string_view line, SessionInfo& session) {
    session.*Member = std::string(text::Trim(line));
}

// The number in the line, in the member's width.
template <auto Member>
void ReadNumber(std::string_view line, SessionInfo& session) {
    if constexpr (std::is_same_v<MemberType<Member>, std::int16_t>) {
        session.*Member = text::ValInt16(line);
    } else {
        session.*Member = text::ValInt32(line);
    }
}

// On when the line, without the blanks around it, is exactly "Y" ("y" is no).
template <auto Member>
void ReadYes(std::string_view line, SessionInfo& session) {
    session.*Member = Flag(text::Trim(line) == "Y");
}

template <auto Member>
std::string WriteText(const SessionInfo& session, int) {
    return session.*Member;
}

template <auto Member>
std::string WriteTrimmed(const SessionInfo& session, int) {
    return std::string(text::Trim(session.*Member));
}

// Decimal, a minus sign when negative, no blanks.
template <auto Member>
std::string WriteNumber(const SessionInfo& session, int) {
    return std::to_string(session.*Member);
}

// "Y" when on, "N" when off.
template <auto Member>
std::string WriteYesNo(const SessionInfo& session, int) {
    return session.*Member ? "Y" : "N";
}

// A speed, or "0" for a caller at the console.
template <auto Member>
std::string WriteSpeedOrZero(const SessionInfo& session, int) {
    return session.*Member == "LOCAL" ? "0" : session.*Member;
}

// The rows of the common kinds: the same member read and written back.
template <auto Member>
constexpr LineField TextLine(int line) {
    return {line, Keep::kNothing, ReadText<Member>, WriteText<Member>};
}

template <auto Member>
constexpr LineField NumberLine(int line) {
    return {line, Keep::kNothing, ReadNumber<Member>, WriteNumber<Member>};
}

template <auto Member>
constexpr LineField YesNoLine(int line) {
    return {line, Keep::kNothing, ReadYes<Member>, WriteYesNo<Member>};
}

// A line the door does not interpret: held as read and written back as it came.
constexpr LineField KeptLine(int line, Keep keep = Keep::kText,
                             Presence presence = Presence::kAlways) {
    return {line, keep, nullptr, WriteKept, presence};
}

// The minutes the caller has left: read as they came, written back as they are now.
constexpr LineField TimeLeftLine(int line) {
    return {line, Keep::kNothing, ReadNumber<&SessionInfo::minutesLeft>,
            WriteNumber<&SessionInfo::timeLeft>};
}

// logonTime from the line's first five characters without blanks, and logonMinute from it.
void ReadLogonOfFirstFive(std::string_view line, SessionInfo& session);

}  // namespace dropfiles::internal
