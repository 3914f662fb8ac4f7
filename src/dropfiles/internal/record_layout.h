#pragma once
// A PCBoard binary record's layout as data. Each record declares its fields once, in a table
// of RecordField rows: where the field lies (offset and width), what it is read into and what
// is written back into it. ReadFields and WriteFields run such a table; everything the table
// does not write keeps the bytes that were read.
//
// Each record is also spelled out as a struct of byte arrays, field after field, so that
// DROPFILES_FIELD_AT checks at compile time that every offset and width of the table agrees
// with the record's shape (no overlap, no gap, nothing past its end).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "dropfiles/internal/binary_record.h"
#include "dropfiles/internal/text_format.h"
#include "dropfiles/session_info.h"
#include "text/civil_time.h"
#include "text/trim.h"

namespace dropfiles::internal {

// Where a field lies in its record.
struct Span {
    std::size_t offset;
    std::size_t width;
};

// The field of record at at into the session (a field past the record's end reads as zero
// bytes).
using FieldReader = void (*)(std::string_view record, Span at, SessionInfo& session);
// The session's value into the field of record at at; now is the time of day of the writing.
using FieldWriter = void (*)(const SessionInfo& session, const text::CivilTime& now,
                             std::string& record, Span at);

// Which of the two PCBoard drop files reads, or writes, a field.
enum class For { kBoth, kPcboardSysOnly };

struct RecordField {
    Span at;
    FieldReader read = nullptr;   // nullptr: not read
    FieldWriter write = nullptr;  // nullptr: kept as read
    For readFor = For::kBoth;
    For writeFor = For::kBoth;
};

// The fields of a table that apply to type (kPcboardSys or kUsersSys), read from record.
void ReadFields(std::span<const RecordField> fields, std::string_view record, DropFileType type,
                SessionInfo& session);
// The same fields written into record, which has the record's full size.
void WriteFields(std::span<const RecordField> fields, const SessionInfo& session,
                 const text::CivilTime& now, DropFileType type, std::string& record);

// The cells most fields are made of, for a member of SessionInfo.

// The bytes as they are.
template <auto Member>
void ReadRaw(std::string_view record, Span at, SessionInfo& session) {
    session.*Member = std::string(Field(record, at.offset, at.width));
}

// Without the blanks around it.
template <auto Member>
void ReadTrimmed(std::string_view record, Span at, SessionInfo& session) {
    session.*Member = std::string(text::Trim(Field(record, at.offset, at.width)));
}

// Padded with NULs or blanks: every NUL a blank, then trimmed.
template <auto Member>
void ReadPadded(std::string_view record, Span at, SessionInfo& session) {
    session.*Member = std::string(text::Trim(NulsToBlanks(Field(record, at.offset, at.width))));
}

// A little-endian integer of the field's width (1: unsigned byte; 2, 4: signed).
template <auto Member>
void ReadInteger(std::string_view record, Span at, SessionInfo& session) {
    using Value = std::remove_cvref_t<decltype(session.*Member)>;
    switch (at.width) {
        case 1:
            session.*Member = GetByte(record, at.offset);
            break;
        case 4:
            session.*Member = static_cast<Value>(GetInt32(record, at.offset));
            break;
        default:
            session.*Member = GetInt16(record, at.offset);
    }
}

// "-1" is on, anything else off.
template <auto Member>
void ReadToggle(std::string_view record, Span at, SessionInfo& session) {
    session.*Member = Flag(Field(record, at.offset, at.width) == "-1");
}

// Cut to the field's width or padded with blanks.
template <auto Member>
void WriteText(const SessionInfo& session, const text::CivilTime&, std::string& record, Span at) {
    PutText(record, at.offset, at.width, session.*Member);
}

// An integer of the field's width; a value that does not fit is stored as the nearest limit.
template <auto Member>
void WriteInteger(const SessionInfo& session, const text::CivilTime&, std::string& record,
                  Span at) {
    switch (at.width) {
        case 1:
            PutByte(record, at.offset, session.*Member);
            break;
        case 4:
            PutInt32(record, at.offset, session.*Member);
            break;
        default:
            PutInt16(record, at.offset, session.*Member);
    }
}

// "-1" when on, " 0" when off.
template <auto Member>
void WriteToggle(const SessionInfo& session, const text::CivilTime&, std::string& record, Span at) {
    PutText(record, at.offset, at.width, session.*Member ? "-1" : " 0");
}

}  // namespace dropfiles::internal

// Checks at compile time that Record's member lies at span (offset and width).
#define DROPFILES_FIELD_AT(Record, member, span)                                             \
    static_assert(                                                                           \
        offsetof(Record, member) == (span).offset && sizeof(Record::member) == (span).width, \
        #Record "::" #member " is not where the layout says")
