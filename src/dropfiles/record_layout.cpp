/*
 * Runs a table of record fields in either direction, handing each row's function its own span of
 * the record, so that a format can state its layout as data.
 */
#include "dropfiles/internal/record_layout.h"

namespace dropfiles::internal {
namespace {

// kPcboardSys takes both kinds of row; any other type takes only those marked kBoth.
bool Applies(For which, DropFileType type) {
    return which == For::kBoth || type == kPcboardSys;
}

}  // namespace

void ReadFields(std::span<const RecordField> fields, std::string_view record, DropFileType type,
                SessionInfo& session) {
    for (const RecordField& field : fields) {
        if (field.read != nullptr && Applies(field.readFor, type))
            field.read(record, field.at, session);
    }
}

void WriteFields(std::span<const RecordField> fields, const SessionInfo& session,
                 const text::CivilTime& now, DropFileType type, std::string& record) {
    for (const RecordField& field : fields) {
        if (field.write != nullptr && Applies(field.writeFor, type))
            field.write(session, now, record, field.at);
    }
}

}  // namespace dropfiles::internal
