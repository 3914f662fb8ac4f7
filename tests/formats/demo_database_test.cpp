// The demo database that ships in demo/illnesses.txt: it reads without a problem, and the
// symptom pairs a caller is likely to type find a few sensible illnesses each.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/illness_text.h"
#include "formats/record_scan.h"
#include "platform/files.h"
#include "support/temp_directory.h"
#include "text/trim.h"

namespace {
using formats::MedicalRecord;

// Builds a fresh database from the demo text before each test, then reads it back through the
// record file, so the tests check stored records and not the text.
class DemoDatabaseTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string text = platform::ReadWholeFile(SALVIA_DEMO_ILLNESSES);
        // The parser hands over one record at a time; count_ is raised before the write, so
        // records are numbered from 1 and count_ ends as the number of the last. Comparing with an
        // empty list makes a failure print the problems, and a failed assertion here keeps the
        // test body from running.
        ASSERT_EQ(formats::ParseIllnessText(
                      text, [&](const MedicalRecord& record) { file_.Write(++count_, record); }),
                  std::vector<formats::SourceError>{});
    }

    // Collects the names of all matches: the callback always asks to continue, so the scan never
    // stops early. Names lose their trailing blanks to compare equal with plain strings.
    std::vector<std::string> Diagnose(std::string_view first, std::string_view second) {
        std::vector<std::string> names;
        formats::ScanSymptoms(file_, first, second, [&](std::int64_t, const MedicalRecord& r) {
            names.emplace_back(text::TrimRight(formats::View(r.illnessName)));
            return formats::ScanStep::kContinue;
        });
        return names;
    }

    // Must stay above file_, which is created inside this directory: members are built in order of
    // declaration and destroyed in reverse.
    testing_support::TempDirectory dir_;
    formats::RecordFile file_{dir_ / "salvia.dat", formats::Access::kCreate};
    std::int64_t count_ = 0;
};

TEST_F(DemoDatabaseTest, HoldsAtLeastFortyIllnessesWithTheirFields) {
    EXPECT_GE(count_, 40);
    MedicalRecord record{};
    for (std::int64_t n = 1; n <= count_; ++n) {
        file_.Read(n, record);
        // Set after the read, so that a failure names the illness just loaded.
        SCOPED_TRACE(formats::View(record.illnessName));
        EXPECT_NE(text::Trim(formats::View(record.definition[0])), "");
        EXPECT_NE(text::Trim(formats::View(record.bodyParts[0])), "");
        EXPECT_NE(text::Trim(formats::View(record.riskGroup)), "");
        // Index 1, not 0: each illness must fill a second symptoms entry.
        EXPECT_NE(text::Trim(formats::View(record.symptoms[1])), "");
        EXPECT_NE(text::Trim(formats::View(record.cause)), "");
        EXPECT_NE(text::Trim(formats::View(record.prevention[0])), "");
    }
}

TEST_F(DemoDatabaseTest, TypicalSymptomPairsFindAFewIllnesses) {
    struct Case {
        std::string_view first, second, expected;
    };
    const Case cases[] = {
        {"fever", "cough", "INFLUENZA (FLU)"},
        {"headache", "nausea", "MIGRAINE"},
        {"rash", "itching", "CHICKENPOX"},
        {"sore throat", "fever", "STREP THROAT"},
        {"diarrhea", "vomiting", "GASTROENTERITIS (STOMACH BUG)"},
        {"chest pain", "shortness of breath", "HEART ATTACK"},
        {"thirst", "frequent urination", "TYPE 2 DIABETES"},
        {"joint pain", "swollen", "RHEUMATOID ARTHRITIS"},
        {"fatigue", "weight loss", "TUBERCULOSIS"},
        {"runny nose", "sneezing", "HAY FEVER (ALLERGIC RHINITIS)"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> names = Diagnose(c.first, c.second);
        SCOPED_TRACE(testing::Message()
                     << c.first << " + " << c.second << ": " << testing::PrintToString(names));
        // At least 2 and at most 9 matches keep a search useful; the expected illness may stand
        // anywhere among them.
        EXPECT_GE(names.size(), 2u);
        EXPECT_LE(names.size(), 9u);
        EXPECT_NE(std::find(names.begin(), names.end(), c.expected), names.end());
    }
}

}  // namespace
