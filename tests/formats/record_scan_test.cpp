/*
 * Checks two scans over a record file: one wants two texts in the symptoms, the other wants one
 * word in the name and definition. Matches go to a handler by record number, in file order, and
 * the handler decides whether the scan continues. The searched fields count as one run of bytes,
 * with the padding of each line included, so a match may cross from one line to the next. The last
 * test compares both scans with a simple search over random bytes.
 */
#include "formats/record_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/temp_directory.h"
#include "text/casing.h"
#include "text/trim.h"

namespace {
using formats::kRecordLength;
using formats::MedicalRecord;
using formats::RecordFile;
using formats::ScanStep;
using Numbers = std::vector<std::int64_t>;

// The fields a test wants to fill; the rest of the record stays blank. It holds views, so the
// texts must outlive it, as literals do.
struct Illness {
    std::string_view name;
    std::vector<std::string_view> definition;
    std::vector<std::string_view> symptoms;
    std::string_view cause = "";
};

// List positions become line positions, and an empty entry keeps its line blank. The lists must
// not be longer than the record's fields, as nothing here checks that.
MedicalRecord MakeRecord(const Illness& illness) {
    MedicalRecord record = MedicalRecord::Blank();
    formats::Store(record.illnessName, illness.name);
    for (std::size_t i = 0; i < illness.definition.size(); ++i) {
        formats::Store(record.definition[i], illness.definition[i]);
    }
    for (std::size_t i = 0; i < illness.symptoms.size(); ++i) {
        formats::Store(record.symptoms[i], illness.symptoms[i]);
    }
    formats::Store(record.cause, illness.cause);
    return record;
}

// Collects the numbers of all matches by never asking the scan to stop; the result keeps the order
// of the handler calls.
Numbers Symptoms(const RecordFile& file, std::string_view first, std::string_view second) {
    Numbers found;
    formats::ScanSymptoms(file, first, second, [&](std::int64_t n, const MedicalRecord&) {
        found.push_back(n);
        return ScanStep::kContinue;
    });
    return found;
}

Numbers NameAndDefinition(const RecordFile& file, std::string_view word) {
    Numbers found;
    formats::ScanNameAndDefinition(file, word, [&](std::int64_t n, const MedicalRecord&) {
        found.push_back(n);
        return ScanStep::kContinue;
    });
    return found;
}

class RecordScanTest : public testing::Test {
  protected:
    // Writing to the number after the last one appends, so records are numbered in the order they
    // are added.
    void Add(const Illness& illness) { file_.Write(file_.Count() + 1, MakeRecord(illness)); }

    testing_support::TempDirectory dir_;
    // Must be declared after dir_: its path comes from there, and members are destroyed in reverse
    // order, so the file closes before the directory goes.
    RecordFile file_{dir_ / "salvia.dat", formats::Access::kCreate};
};

// 77 characters ending in NIGHT, so the line ends with three blanks.
constexpr std::string_view kLineEndingInNight =
    "WAKING AT NIGHT AND AGAIN IN THE EARLY MORNING, OFTEN SOAKED, AND LATER NIGHT";

TEST_F(RecordScanTest, SymptomsMatchTheRules) {
    // With 77 characters in a line of 80, exactly three blanks stand between NIGHT and the next
    // line, which the search texts below count on.
    static_assert(kLineEndingInNight.size() == 77);
    Add({"INFLUENZA", {"A VIRAL ILLNESS WITH COUGH"}, {"HIGH FEVER", "DRY COUGH"}});
    // COUGH appears in the name, definition and cause but not in the symptoms, so a scan that
    // looks too far would report record 2.
    Add({"COUGH", {"COUGH AND FEVER"}, {"HIGH FEVER"}, "DRY COUGH"});
    // Stored in mixed case, so that the record side has to be folded as well.
    Add({"PNEUMONIA", {}, {"feverish", "Coughing"}});
    Add({"TUBERCULOSIS", {}, {kLineEndingInNight, "SWEATS", "", "WEIGHT LOSS"}});

    struct Case {
        std::string_view name;
        std::string first, second;
        Numbers expected;
    };
    // A record matches when both texts occur, even if they overlap or are the same. Across the
    // empty line the gap is 74 blanks after SWEATS plus a full line of 80. "FEVER " finds records
    // 1 and 2 through their padding but not 3, where "feverish" goes on with a letter.
    const Case cases[] = {
        {"both sides upper-cased", "fever", "cough", {1, 3}},
        {"order in the record does not matter", "Dry Cough", "HIGH FEVER", {1}},
        {"the same text twice", "HIGH FEVER", "high fever", {1, 2}},
        {"overlapping texts", "HIGH FEVER", "GH FE", {1, 2}},
        {"across a line end, its blanks included", "NIGHT   SWEATS", "night", {4}},
        {"the blanks of the line end are not collapsed", "NIGHT SWEATS", "NIGHT", {}},
        {"across an empty line", "SWEATS" + std::string(74 + 80, ' ') + "WEIGHT", "LOSS", {4}},
        {"nothing is trimmed", "FEVER ", "FEVER", {1, 2}},
        {"an empty text occurs everywhere", "", "FEVER", {1, 2, 3}},
        {"name, definition and cause are not searched", "COUGH", "VIRAL", {}},
        {"one symptom only is not enough", "HIGH FEVER", "DRY COUGH", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the lists in order, so a record reported twice or out of turn fails too.
        EXPECT_EQ(Symptoms(file_, c.first, c.second), c.expected);
    }
}

TEST_F(RecordScanTest, SearchWordLooksAtNameAndDefinitionOnly) {
    // A name of 50 characters ends in ABC; the definition starts with DEF, and its last line
    // ends in END at column 80, just before the body parts start with ZONE.
    constexpr std::string_view kFullName = "A NAME OF FIFTY CHARACTERS THAT ENDS IN LETTER ABC";
    // A name of full width has no padding, so ABC and DEF are direct neighbours in the record.
    static_assert(kFullName.size() == formats::kNameLength);
    Add({kFullName, {"DEF IS HOW THE DEFINITION BEGINS"}, {"WORD ONLY IN THE SYMPTOMS"}});
    MedicalRecord last = MakeRecord({"Measles", {"A highly contagious viral illness"}, {}});
    // 77 dots and END fill the twelfth and last definition line to its end, leaving no blank
    // before the body parts.
    formats::Store(last.definition[11], std::string(77, '.') + "END");
    formats::Store(last.bodyParts[0], "ZONE OF THE SKIN");
    file_.Write(2, last);

    struct Case {
        std::string_view name;
        std::string word;
        Numbers expected;
    };
    // MEASLES and 43 blanks make up the 50 characters of the name. ENDZONE does stand in record 2
    // as a run of bytes, but it crosses the border of the searched part and must not be found.
    const Case cases[] = {
        {"case does not matter on either side", "HIGHLY Contagious", {2}},
        {"the name counts", "measles", {2}},
        {"across the name and the first definition line", "ABCDEF", {1}},
        {"across the name's blanks and the definition",
         "MEASLES" + std::string(43, ' ') + "A HI",
         {2}},
        {"the last definition line counts", "...END", {2}},
        {"the body parts do not", "ENDZONE", {}},
        {"the symptoms do not", "ONLY IN THE SYMPTOMS", {}},
        {"an empty word matches every record", "", {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameAndDefinition(file_, c.word), c.expected);
    }
}

// All three records match, so only the handler's answer can keep the third from being seen.
TEST_F(RecordScanTest, TheHandlerGetsTheRecordAndCanStop) {
    Add({"ONE", {}, {"RASH"}});
    Add({"TWO", {}, {"ITCHY RASH"}});
    Add({"THREE", {}, {"RASH"}});
    std::vector<std::string> seen;
    formats::ScanSymptoms(file_, "RASH", "RASH", [&](std::int64_t n, const MedicalRecord& r) {
        seen.push_back(std::to_string(n) + " " + std::string(formats::View(r.illnessName)));
        // Stopping takes effect after the current record, which is why record 2 is still in the
        // list.
        return n == 2 ? ScanStep::kStop : ScanStep::kContinue;
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "1 " + text::PadRight("ONE", 50));
    EXPECT_EQ(seen[1], "2 " + text::PadRight("TWO", 50));
}

TEST_F(RecordScanTest, AnEmptyFileHasNoMatch) {
    // Empty texts match any record, so an empty result here shows that no record was made up for
    // an empty file.
    EXPECT_EQ(Symptoms(file_, "", ""), Numbers{});
    EXPECT_EQ(NameAndDefinition(file_, ""), Numbers{});
}

// Records of arbitrary bytes (NUL, control characters, 128-255), many reads' worth and a half
// record at the end: the scans find what a plain upper-cased search of each record finds.
TEST(RecordScanBytes, ArbitraryBytesAcrossManyReadsAndAPartialLastRecord) {
    testing_support::TempDirectory dir;
    std::mt19937 random(4);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> fewBytes(0, 3);  // a small alphabet: many matches
    const char alphabet[] = {'a', 'B', '\0', '\xE1'};
    std::string bytes;
    // Even rounds draw from four values and give many matches; odd rounds use the whole byte range
    // and give few.
    for (int n = 0; n < 250; ++n) {
        for (std::size_t i = 0; i < kRecordLength; ++i) {
            bytes += n % 2 == 0 ? alphabet[fewBytes(random)] : static_cast<char>(anyByte(random));
        }
    }
    bytes.resize(bytes.size() - 1385);  // 249 records and a half: counts 250 (odd rounds up)
    const auto path = dir.Write("salvia.dat", bytes);
    RecordFile file(path);
    ASSERT_EQ(file.Count(), 250);

    // Models how the missing half of the last record is read, as blanks, so the comparison can
    // treat all 250 records as whole.
    std::string padded = bytes + std::string(1385, ' ');
    // Cuts a part out of record n, counted from 1, and upper-cases it, which gives the expected
    // side of the comparison without using the scans.
    auto field = [&](std::int64_t n, std::size_t offset, std::size_t length) {
        return text::ToUpper(
            std::string_view(padded).substr((n - 1) * kRecordLength + offset, length));
    };
    // Texts with a NUL are given a length so that they are not cut short. One needle is taken from
    // the symptoms of record 2 and is sure to match there; another takes bytes 40 to 59 of record
    // 3 and so crosses from the name into the definition at byte 50.
    const std::string needles[] = {"AB",
                                   std::string("b\0\xE1", 3),
                                   std::string("\0\0\0\0", 4),
                                   "ABAB",
                                   padded.substr(kRecordLength + formats::kSymptomsOffset + 7, 9),
                                   padded.substr(2 * kRecordLength + 40, 20),
                                   "ab  "};
    for (const std::string& needle : needles) {
        SCOPED_TRACE(needle);
        const std::string upper = text::ToUpper(needle);
        Numbers symptoms, nameAndDefinition;
        for (std::int64_t n = 1; n <= 250; ++n) {
            // 800 bytes are ten symptom lines of 80.
            if (field(n, formats::kSymptomsOffset, 800).find(upper) != std::string::npos) {
                symptoms.push_back(n);
            }
            // 1010 bytes are the name of 50 and twelve definition lines of 80.
            if (field(n, 0, 1010).find(upper) != std::string::npos) nameAndDefinition.push_back(n);
        }
        // Giving the same needle twice turns the test for two texts into a test for one, so the
        // simple search can predict it.
        EXPECT_EQ(Symptoms(file, needle, needle), symptoms);
        EXPECT_EQ(NameAndDefinition(file, needle), nameAndDefinition);
    }
}

}  // namespace
