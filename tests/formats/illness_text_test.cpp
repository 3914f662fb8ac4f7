/*
 * Turns illness text into fixed-width records and back, and checks both directions. Parsing hands
 * over records through a callback and returns the list of problems, which Parse gathers into one
 * value. The tests cover a good text field by field, a table of faulty texts with the expected
 * line and message, the limit on reported problems, and a round trip from record to text to
 * record.
 */
#include "formats/illness_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/trim.h"

namespace {
using formats::MedicalRecord;
using formats::SourceError;

// Holds both results of one parse, so that a test can check that problems and records exclude each
// other.
struct Parsed {
    std::vector<MedicalRecord> records;
    std::vector<SourceError> errors;
};

// The callback copies each record as it arrives, so the list keeps the order of the text.
Parsed Parse(std::string_view text) {
    Parsed parsed;
    parsed.errors = formats::ParseIllnessText(
        text, [&](const MedicalRecord& record) { parsed.records.push_back(record); });
    return parsed;
}

// Strips the blanks that pad a record line to its width, so expectations can be written as plain
// text. Blanks at the front stay, as they are part of the data.
std::string Line(const formats::RecordLine& line) {
    return std::string(text::TrimRight(formats::View(line)));
}

// The text mixes CRLF and LF line ends, and upper and lower case in both field names and content,
// to show that neither changes the result.
TEST(IllnessText, ReadsEveryFieldIntoItsPlace) {
    const Parsed parsed = Parse(
        "# The demo database\n"
        "\n"
        "Name: Common cold\r\n"
        "Definition:\n"
        "  A mild viral infection of the nose and throat.\n"
        "\n"
        "     Indented text keeps its blanks.\n"
        "\n"
        "Symptoms:\n"
        "  RUNNY NOSE\n"
        "  sore throat\n"
        "# a comment inside an illness\n"
        "  SNEEZING   \n"
        "risk GROUP: Both sexes, all ages\n"
        "Body parts:\n"
        "  NOSE\n"
        "  THROAT\n"
        "Cause:  RHINOVIRUSES \\x61nd \\\\ \\x7f\n"
        "Prevention:\n"
        "  WASH HANDS.\n"
        "\n"
        "Name: Second\n");
    ASSERT_EQ(parsed.errors, std::vector<SourceError>{});
    ASSERT_EQ(parsed.records.size(), 2u);
    const MedicalRecord& cold = parsed.records[0];
    EXPECT_EQ(formats::View(cold.illnessName), text::PadRight("COMMON COLD", 50));
    EXPECT_EQ(Line(cold.definition[0]), "A MILD VIRAL INFECTION OF THE NOSE AND THROAT.");
    EXPECT_EQ(Line(cold.definition[1]), "");
    // Five blanks stand before the text: two are the indent of the block and are removed, the
    // other three are content.
    EXPECT_EQ(Line(cold.definition[2]), "   INDENTED TEXT KEEPS ITS BLANKS.");
    EXPECT_EQ(Line(cold.definition[3]), "");  // the empty line at the end is dropped
    EXPECT_EQ(Line(cold.bodyParts[1]), "THROAT");
    EXPECT_EQ(Line(cold.riskGroup), "BOTH SEXES, ALL AGES");
    EXPECT_EQ(Line(cold.symptoms[0]), "RUNNY NOSE");
    EXPECT_EQ(Line(cold.symptoms[1]), "SORE THROAT");
    // The comment line between the symptoms takes no place and does not end the block, so SNEEZING
    // is the third line and not the fourth.
    EXPECT_EQ(Line(cold.symptoms[2]), "SNEEZING");
    // Escaped bytes escape the upper-casing too: \x61 stays a small 'a' while the plain "nd" after
    // it becomes "ND".
    EXPECT_EQ(Line(cold.cause), " RHINOVIRUSES aND \\ \x7f");  // one blank after the colon
    EXPECT_EQ(Line(cold.prevention[0]), "WASH HANDS.");
    EXPECT_EQ(formats::RecordBytes(cold).size(), formats::kRecordLength);
    // A blank record with only a name. Comparing whole records below shows that fields left out of
    // the text are blank and that nothing of the first illness carries over.
    const MedicalRecord second = [] {
        MedicalRecord r = MedicalRecord::Blank();
        formats::Store(r.illnessName, "SECOND");
        return r;
    }();
    EXPECT_EQ(formats::RecordBytes(parsed.records[1]), formats::RecordBytes(second));
}

TEST(IllnessText, ReportsProblemsByLineAndStoresNothing) {
    // The name and the line are exactly as wide as their fields, so one more character is the
    // smallest text that must be refused.
    const std::string name50(50, 'N');
    const std::string line80(80, 'L');
    // Each error pairs a line number, counted from 1, with the full message. An empty list means
    // that the text must be accepted.
    struct Case {
        std::string name, text;
        std::vector<SourceError> errors;
    };
    const std::vector<Case> cases = {
        {"widths fit, trailing blanks do not count",
         "Name: " + name50 + "   \nSymptoms:\n  " + line80 + "  \nCause: " + line80 + "\n",
         {}},
        {"a name too long",
         "Name: " + name50 + "X\n",
         {{1, "Name: 51 characters, at most 50 fit"}}},
        {"a line too long",
         "Name: A\nSymptoms:\n  X\n  " + line80 + "X\n",
         {{4, "Symptoms: 81 characters, at most 80 fit"}}},
        {"an escape counts as one character",
         "Name: A\nCause: " + line80 + "\\x00\n",
         {{2, "Cause: 81 characters, at most 80 fit"}}},
        {"too many lines, empty lines included",
         "Name: A\nBody parts:\n  ONE\n\n  THREE\n  FOUR\n",
         {{5, "Body parts: more than 2 lines"}}},
        {"no such field",
         "Name: A\nSymptom:\n",
         {{2,
           "\"Symptom\" is no field; the fields are Name, Definition, Body parts, Risk group, "
           "Symptoms, Cause and Prevention"}}},
        {"no colon", "Name A\n", {{1, "expected a field name and a colon, such as \"Name:\""}}},
        {"a field before the first name",
         "Cause: X\nName: A\n",
         {{1, "Cause: comes before the first Name:"}}},
        {"a field twice",
         "Name: A\nCause: X\n\nCause: Y\nName: B\nCause: Z\n",
         {{4, "Cause: given twice for this illness (first on line 2)"}}},
        {"text after a block field's name",
         "Name: A\nSymptoms: FEVER\n",
         {{2, "Symptoms: its text goes on the lines below, indented by two blanks"}}},
        {"an indented line after a one-line field",
         "Name: A\n  MORE\n",
         {{2, "an indented line belongs to Definition, Body parts, Symptoms or Prevention"}}},
        {"an indent of one blank",
         "Name: A\nSymptoms:\n FEVER\n",
         {{3, "indent the lines of Symptoms by two blanks"}}},
        {"a control character",
         "Name: A\nSymptoms:\n  \tFEVER\n",
         {{3, "control character (byte 9); write it as \\xHH"}}},
        {"a bad escape",
         "Name: A\\x4\n",
         {{1, "a backslash starts \\xHH (two hexadecimal digits) or \\\\"}}},
        {"every problem, in line order",
         "Name: " + name50 + "XX\nFoo: 1\nName: B\nBar\n",
         {{1, "Name: 52 characters, at most 50 fit"},
          {2,
           "\"Foo\" is no field; the fields are Name, Definition, Body parts, Risk group, "
           "Symptoms, Cause and Prevention"},
          {4, "expected a field name and a colon, such as \"Name:\""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.errors, c.errors);
        // One fault anywhere withholds all records: in the last case "Name: B" is fine by itself,
        // yet it is not delivered.
        EXPECT_EQ(parsed.records.empty(), !c.errors.empty());
    }
}

TEST(IllnessText, StopsAfterAHundredProblems) {
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "nonsense\n";
    const Parsed parsed = Parse(text);
    // Each of the 500 lines is a fault, but the list ends at 100 entries: 99 real problems and, in
    // the place of the hundredth, the notice that reading stopped.
    ASSERT_EQ(parsed.errors.size(), 100u);
    EXPECT_EQ(parsed.errors.back(), (SourceError{100, "too many problems; reading stops here"}));
}

// The exact text is compared first, then the text is parsed again, as a mistake made alike in
// writing and reading would pass the second check alone.
TEST(IllnessText, FormatsABlockThatReadsBack) {
    MedicalRecord record = MedicalRecord::Blank();
    formats::Store(record.illnessName, "MIGRAINE");
    formats::Store(record.definition[0], "A HEADACHE THAT RETURNS.");
    // definition[1] stays blank on purpose: a gap before a used line must be written as an empty
    // line, or this line would move up when read back.
    formats::Store(record.definition[2], "  AFTER A GAP.");
    formats::Store(record.symptoms[0], "HEADACHE");
    // Small letters must be written as \xHH, since the reader upper-cases plain ones. The blank at
    // the front comes out as a second blank after the colon.
    formats::Store(record.cause, " UNCLEAR; back\\slash");
    EXPECT_EQ(formats::FormatIllness(record),
              "Name: MIGRAINE\r\n"
              "Definition:\r\n"
              "  A HEADACHE THAT RETURNS.\r\n"
              "\r\n"
              "    AFTER A GAP.\r\n"
              "Body parts:\r\n"
              "Risk group:\r\n"
              "Symptoms:\r\n"
              "  HEADACHE\r\n"
              "Cause:  UNCLEAR; \\x62\\x61\\x63\\x6B\\\\\\x73\\x6C\\x61\\x73\\x68\r\n"
              "Prevention:\r\n"
              "\r\n");

    // Every byte value, in every kind of field, reads back as itself.
    MedicalRecord anyBytes{};
    auto bytes = formats::MutableRecordBytes(anyBytes);
    // 37 is odd and so shares no factor with 256; 256 neighbouring bytes therefore take each value
    // exactly once.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 37 % 256);
    // Joining two blocks also checks that the empty line closing the first is not taken as content
    // and that the next "Name:" starts a new record.
    const Parsed parsed = Parse(formats::FormatIllness(record) + formats::FormatIllness(anyBytes));
    ASSERT_EQ(parsed.errors, std::vector<SourceError>{});
    ASSERT_EQ(parsed.records.size(), 2u);
    // Whole records are compared byte by byte, so padding counts as well as text.
    EXPECT_EQ(formats::RecordBytes(parsed.records[0]), formats::RecordBytes(record));
    EXPECT_EQ(formats::RecordBytes(parsed.records[1]), formats::RecordBytes(anyBytes));
}

}  // namespace
