#pragma once
// What the door understood of a drop file, as the sysop reads it: one "field: value" line per
// SessionInfo field, or one JSON object. The password is never shown: a password that is set
// reads "********".

#include <filesystem>
#include <string>
#include <vector>

#include "dropfiles/session_info.h"

namespace salvia_dropfile {

struct ReportField {
    std::string name;
    std::string value;
    bool number = false;  // a number in JSON, a string otherwise
};

// Every field of the session, in the order of the record, after the drop-file type and the
// path that was read.
std::vector<ReportField> SessionReport(const dropfiles::SessionInfo& session,
                                       const std::filesystem::path& resolvedPath);

std::string TextReport(const std::vector<ReportField>& fields);

// Text is escaped for JSON; bytes 128-255 (code page 437) appear as \u00XX of the byte value.
std::string JsonReport(const std::vector<ReportField>& fields);

// A value as a JSON string, quotes included.
std::string JsonString(const std::string& value);

// The fields as the members of a JSON object, without its braces: one a line, indented.
std::string JsonMembers(const std::vector<ReportField>& fields, const std::string& indent);

}  // namespace salvia_dropfile
