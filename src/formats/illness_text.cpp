/*
 * Turns the illness source text into fixed-width records and back. ParseIllnessText feeds numbered
 * lines to a Parser, which keeps the record being built, the field whose indented lines are being
 * read and the problems found so far. A record goes to the callback when the next Name or the end
 * of the text closes it, and no longer once a problem has been noted. FormatIllness walks the same
 * field table in the other direction, and its escapes undo the upper-casing that the parser
 * applies to plain text.
 */
#include "formats/illness_text.h"

#include <array>
#include <optional>

#include "text/casing.h"
#include "text/lines.h"
#include "text/trim.h"

namespace formats {
namespace {

// The fields in the order of the record and of the source text.
struct FieldInfo {
    std::string_view label;
    std::size_t offset;
    std::size_t width;
    std::size_t lines;
    bool inlineText;  // the text stands on the label's line
};

// Name must stay at index 0, since FieldLine starts a new record there. Line k of a field begins
// at offset + k * width: the third symptom (k = 2) at 1250 + 160 = 1410.
constexpr std::array<FieldInfo, 7> kFields{{
    {"Name", 0, kNameLength, 1, true},
    {"Definition", kDefinitionOffset, kLineLength, 12, false},
    {"Body parts", kBodyPartsOffset, kLineLength, 2, false},
    {"Risk group", kRiskGroupOffset, kLineLength, 1, true},
    {"Symptoms", kSymptomsOffset, kLineLength, 10, false},
    {"Cause", kCauseOffset, kLineLength, 1, true},
    {"Prevention", kPreventionOffset, kLineLength, 8, false},
}};

constexpr std::string_view kIndent = "  ";
constexpr std::size_t kMostErrors = 100;

// The cast matters where char is signed: code page 437 bytes from 128 up would be negative there
// and pass for control characters.
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char upper = text::UpperChar(c);
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}

// The view points into record, which must outlive it; k is not checked against field.lines.
std::string_view LineOf(const MedicalRecord& record, const FieldInfo& field, std::size_t k) {
    return RecordBytes(record).substr(field.offset + k * field.width, field.width);
}

// Call Line with rising numbers from 1, stop when Done says so, then call Finish once. The
// callback is held by reference and must outlive the parser.
class Parser {
  public:
    explicit Parser(const std::function<void(const MedicalRecord&)>& onRecord)
        : onRecord_(onRecord) {}

    bool Done() const { return errors_.size() >= kMostErrors; }

    // The first character decides what a line is. Control characters are looked for before that,
    // so a tab is an error even in a comment.
    void Line(std::size_t number, std::string_view line) {
        number_ = number;
        for (char c : line) {
            if (IsControl(c)) {
                return Error("control character (byte " +
                             std::to_string(static_cast<unsigned char>(c)) +
                             "); write it as \\xHH");
            }
        }
        line = text::TrimRight(line);
        if (line.empty()) {
            // Empty lines are only counted here. BlockLine makes room for them when more text
            // follows, which is how those at the end of a field get dropped.
            if (block_ != nullptr) ++emptyLines_;
        } else if (line.front() == '#') {
            // a comment
        } else if (line.front() == ' ') {
            BlockLine(line);
        } else {
            FieldLine(line);
        }
    }

    // No further Name closes the last record, so it is closed here. The list is moved out, which
    // leaves the parser without its errors.
    std::vector<SourceError> Finish() {
        if (!Done()) EndRecord();
        return std::move(errors_);
    }

  private:
    void Error(std::string message) {
        if (Done()) return;
        // The hundredth problem gives way to this notice, so the list holds at most 99 real ones.
        if (errors_.size() + 1 == kMostErrors) message = "too many problems; reading stops here";
        errors_.push_back({number_, std::move(message)});
    }

    // The bytes text stands for: plain text upper-cased, escapes exact.
    std::optional<std::string> Decode(std::string_view source) {
        std::string bytes;
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (source[i] != '\\') {
                bytes += text::UpperChar(source[i]);
            } else if (i + 1 < source.size() && source[i + 1] == '\\') {
                // Both backslashes are consumed together; otherwise the second could start an
                // escape of its own. Two backslashes and x41 give a backslash and X41.
                bytes += '\\';
                ++i;
            } else if (i + 3 < source.size() && source[i + 1] == 'x' &&
                       HexDigit(source[i + 2]) >= 0 && HexDigit(source[i + 3]) >= 0) {
                // \x61 gives 6 * 16 + 1 = 97, a lower-case a that stays as it is. The index moves
                // on by 3 here and by 1 in the loop.
                bytes += static_cast<char>(HexDigit(source[i + 2]) * 16 + HexDigit(source[i + 3]));
                i += 3;
            } else {
                Error("a backslash starts \\xHH (two hexadecimal digits) or \\\\");
                return std::nullopt;
            }
        }
        return bytes;
    }

    // Stores source as line k of field, when it fits.
    void Store(const FieldInfo& field, std::size_t k, std::string_view source) {
        const std::optional<std::string> bytes = Decode(source);
        if (!bytes) return;
        // The width is checked after decoding, so an escape counts as one character. Trailing
        // blanks can go because the record is padded with them.
        const std::string_view stored = text::TrimRight(*bytes);
        if (stored.size() > field.width) {
            return Error(std::string(field.label) + ": " + std::to_string(stored.size()) +
                         " characters, at most " + std::to_string(field.width) + " fit");
        }
        // There is no record for fields before the first Name; their text is still checked, but
        // goes nowhere. No padding is needed, as a new record is all blanks and each of its lines
        // is stored at most once.
        if (record_) {
            stored.copy(MutableRecordBytes(*record_).data() + field.offset + k * field.width,
                        stored.size());
        }
    }

    void BlockLine(std::string_view line) {
        if (block_ == nullptr) {
            return Error(
                "an indented line belongs to Definition, Body parts, Symptoms or "
                "Prevention");
        }
        if (!line.starts_with(kIndent)) {
            return Error("indent the lines of " + std::string(block_->label) + " by two blanks");
        }
        // Pending empty lines take up places: after one line of text and two empty ones, the next
        // text goes to index 1 + 2 = 3, the fourth line.
        nextLine_ += emptyLines_;
        emptyLines_ = 0;
        if (nextLine_ >= block_->lines) {
            if (!blockFull_) {
                Error(std::string(block_->label) + ": more than " + std::to_string(block_->lines) +
                      " lines");
            }
            // nextLine_ stays past the end, so further lines also come here, and the flag keeps it
            // to one error per field.
            blockFull_ = true;
            return;
        }
        Store(*block_, nextLine_++, line.substr(kIndent.size()));
    }

    void FieldLine(std::string_view line) {
        // Closed before the label is checked, so that indented lines below a faulty field name are
        // not added to the field before it.
        block_ = nullptr;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return Error("expected a field name and a colon, such as \"Name:\"");
        }
        const std::string_view label = text::TrimRight(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        // Just one blank separates colon and text; more of them belong to the text.
        if (value.starts_with(' ')) value.remove_prefix(1);

        std::size_t index = 0;
        while (index < kFields.size() && !text::EqualsIgnoringCase(kFields[index].label, label)) {
            ++index;
        }
        if (index == kFields.size()) {
            return Error("\"" + std::string(label) +
                         "\" is no field; the fields are Name, Definition, Body parts, Risk "
                         "group, Symptoms, Cause and Prevention");
        }
        const FieldInfo& field = kFields[index];
        if (index == 0) {
            // Hands over the previous illness before its record is replaced. Clearing seenOn_
            // below also keeps a second Name from counting as a duplicate.
            EndRecord();
            record_ = MedicalRecord::Blank();
            seenOn_.fill(0);
        } else if (!record_ && !orphanReported_) {
            // Reported once per text; later fields without a Name go on to the remaining checks.
            orphanReported_ = true;
            return Error(std::string(field.label) + ": comes before the first Name:");
        } else if (seenOn_[index] != 0) {
            return Error(std::string(field.label) +
                         ": given twice for this illness (first on line " +
                         std::to_string(seenOn_[index]) + ")");
        }
        seenOn_[index] = number_;
        if (field.inlineText) {
            Store(field, 0, value);
        } else if (!value.empty()) {
            Error(std::string(field.label) +
                  ": its text goes on the lines below, indented by two blanks");
        } else {
            block_ = &field;
            nextLine_ = 0;
            emptyLines_ = 0;
            blockFull_ = false;
        }
    }

    void EndRecord() {
        // One problem anywhere holds back this record and those after it, but earlier ones have
        // already been delivered. A caller that wants all or nothing must collect them until the
        // error list proves empty.
        if (record_ && errors_.empty()) onRecord_(*record_);
        record_.reset();
        block_ = nullptr;
    }

    const std::function<void(const MedicalRecord&)>& onRecord_;
    std::vector<SourceError> errors_;
    std::size_t number_ = 0;
    std::optional<MedicalRecord> record_;
    std::array<std::size_t, kFields.size()> seenOn_{};  // line of each field, 0 for none yet
    bool orphanReported_ = false;
    const FieldInfo* block_ = nullptr;  // the field whose lines follow
    std::size_t nextLine_ = 0;
    std::size_t emptyLines_ = 0;  // empty lines seen in it, not yet stored
    bool blockFull_ = false;
};

}  // namespace

std::vector<SourceError> ParseIllnessText(
    std::string_view text, const std::function<void(const MedicalRecord&)>& onRecord) {
    Parser parser(onRecord);
    std::size_t number = 0;
    for (const std::string& line : text::SplitLines(text)) {
        parser.Line(++number, line);
        if (parser.Done()) break;
    }
    return parser.Finish();
}

// Lower-case letters are escaped because Decode would upper-case them. Bytes above 127 pass
// unchanged.
std::string EscapeText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (IsControl(c) || (c >= 'a' && c <= 'z')) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatIllness(const MedicalRecord& record) {
    std::string out;
    for (const FieldInfo& field : kFields) {
        out += field.label;
        out += ':';
        if (field.inlineText) {
            const std::string_view value = text::TrimRight(LineOf(record, field, 0));
            if (!value.empty()) out += ' ' + EscapeText(value);
            out += text::kCrLf;
            continue;
        }
        out += text::kCrLf;
        std::size_t used = field.lines;
        while (used > 0 && text::TrimRight(LineOf(record, field, used - 1)).empty())
            --used;
        for (std::size_t k = 0; k < used; ++k) {
            const std::string_view line = text::TrimRight(LineOf(record, field, k));
            if (!line.empty()) out += std::string(kIndent) + EscapeText(line);
            out += text::kCrLf;
        }
    }
    out += text::kCrLf;
    return out;
}

}  // namespace formats
