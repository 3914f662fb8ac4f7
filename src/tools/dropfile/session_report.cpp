/*
 * Flattens a session into an ordered list of named values, then prints such a list as lines of
 * text or as JSON. SessionReport builds the list, and passwords are masked at that point, so the
 * printing functions never receive them from it. The list's order is the output's order.
 * JsonMembers and JsonString also work alone, for callers that build a larger object around them.
 */
#include "tools/dropfile/session_report.h"

#include <cstdio>

#include "dropfiles/drop_file.h"
#include "dropfiles/session_fields.h"
#include "text/printable.h"

namespace salvia_dropfile {
namespace {

class Fields {
  public:
    void Text(std::string name, std::string value) {
        fields_.push_back({std::move(name), std::move(value)});
    }
    void Number(std::string name, long long value) {
        // The true flag makes JsonMembers write the digits without quotes.
        fields_.push_back({std::move(name), std::to_string(value), true});
    }
    void Add(ReportField field) { fields_.push_back(std::move(field)); }
    // Moves the list out, so call it last.
    std::vector<ReportField> Take() { return std::move(fields_); }

  private:
    std::vector<ReportField> fields_;
};

// Every field of the record, in its order; a password that is set reads "********".
void Record(const dropfiles::SessionInfo& s, Fields& f) {
    for (const dropfiles::SessionField& field : dropfiles::SessionFields()) {
        std::string value = dropfiles::FieldText(field, s);
        // The mask has a fixed width and does not give away the password's length. An empty
        // password stays empty, which lets the sysop see that none is set.
        if (field.secret && !value.empty()) value = "********";
        f.Add({std::string(field.name), std::move(value), dropfiles::IsNumber(field)});
    }
}

}  // namespace

std::string JsonString(const std::string& value) {
    std::string out = "\"";
    for (const unsigned char c : value) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    // Room for the backslash, the u, four hex digits and the closing null.
                    char hex[7];
                    std::snprintf(hex, sizeof hex, "\\u%04X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::vector<ReportField> SessionReport(const dropfiles::SessionInfo& session,
                                       const std::filesystem::path& resolvedPath) {
    Fields fields;
    fields.Text("dropFileFormat", std::string(dropfiles::DropFileTypeName(session.dropFileType)));
    fields.Text("resolvedPath", resolvedPath.string());
    // The user file's path and record offset are listed for PCBoard drop files only, so readers
    // must not expect these two names in each report.
    if (dropfiles::IsPcboardKind(session.dropFileType)) {
        fields.Text("userFilePath", session.kept.userFilePath.string());
        fields.Number("userRecordOffset", static_cast<long long>(session.kept.userRecordOffset));
    }
    Record(session, fields);
    return fields.Take();
}

std::string TextReport(const std::vector<ReportField>& fields) {
    std::string out;
    for (const auto& field : fields)
        out += field.name + ": " +
               text::Printable(field.value, text::Keep::kAscii, text::Shown::kHexEscape) + "\n";
    return out;
}

std::string JsonMembers(const std::vector<ReportField>& fields, const std::string& indent) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The separator goes before each member but the first, leaving no trailing comma, which
        // JSON forbids.
        out += (i ? ",\n" : "") + indent + JsonString(fields[i].name) + ": ";
        // A field marked as a number is copied as it stands, so its value must already be a valid
        // JSON number; an empty one would break the object.
        out += fields[i].number ? fields[i].value : JsonString(fields[i].value);
    }
    return out;
}

std::string JsonReport(const std::vector<ReportField>& fields) {
    return "{\n" + JsonMembers(fields, "  ") + "\n}\n";
}

}  // namespace salvia_dropfile
