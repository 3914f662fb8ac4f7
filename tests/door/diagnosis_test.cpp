/*
 * Types two symptoms into salvia.Diagnose() and checks which stored records are then shown. The
 * fixture's constructor writes four records, so each test starts from the same file unless it
 * empties or removes it. Diagnose() turns the symptoms and the MORE replies into one key script
 * and runs the scan on it; the test then compares the names shown, in file order. Tests that run
 * several cases clear the port's sent text before each one, so that earlier output is not counted
 * again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/records_fixture.h"

namespace {

using fakes::Illness;
using Names = std::vector<std::string>;

class DiagnosisTest : public fakes::RecordsTest {
  protected:
    DiagnosisTest() {
        // The last record has 74 dashes plus the five letters of "NIGHT", 79 characters, which
        // leaves room for just one blank in a line of 80.
        WriteRecords({
            {"INFLUENZA", {"A VIRAL ILLNESS WITH COUGH"}, {"HIGH FEVER", "DRY COUGH"}},
            {"COMMON COLD", {"COUGH AND FEVER"}, {"HIGH FEVER"}},
            {"PNEUMONIA", {}, {"feverish", "Coughing"}},
            // "NIGHT" ends the first line with one blank; "SWEATS" opens the second.
            {"TUBERCULOSIS", {}, {std::string(74, '-') + "NIGHT", "SWEATS"}},
        });
    }

    // Runs a diagnosis for two symptoms; answers holds the reply to each MORE in turn.
    void Diagnose(const std::string& first, const std::string& second,
                  const std::vector<std::string>& answers) {
        std::string script = first + "\r" + second + "\r";
        // Each record shown uses up one round of page keys and one reply, so answers must have as
        // many entries as records are expected.
        for (const std::string& answer : answers)
            script += std::string(fakes::kPageKeys) + "\r" + answer;
        // The last return answers the pause that closes the diagnosis.
        Type(script + "\r");
        ASSERT_FALSE(Ends([&] { salvia.Diagnose(); }));
    }
};

TEST_F(DiagnosisTest, ShowsEachRecordWhoseSymptomLinesHoldBothTexts) {
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        Names shown;
    };
    // "FEVER " keeps its blank: it fits the end of "HIGH FEVER" but not "feverish", so PNEUMONIA
    // drops out.
    const Case cases[] = {
        {"typed and stored case do not matter", "fever", "Cough", {"INFLUENZA", "PNEUMONIA"}},
        {"order in the record does not matter", "dry cough", "high fever", {"INFLUENZA"}},
        {"one symptom alone is not enough", "HIGH FEVER", "DRY COUGH", {"INFLUENZA"}},
        {"the same text twice", "high fever", "HIGH FEVER", {"INFLUENZA", "COMMON COLD"}},
        {"name and definition are not searched", "FEVER", "VIRAL", {}},
        {"across a line end, its blank included", "night sweats", "-NIGHT", {"TUBERCULOSIS"}},
        {"the reply is not trimmed", "FEVER ", "COUGH", {"INFLUENZA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        Diagnose(c.first, c.second, std::vector<std::string>(c.shown.size(), "Y"));
        EXPECT_EQ(ShownNames(), c.shown);
    }
}

TEST_F(DiagnosisTest, OnlyNAtMoreEndsTheScanAndTheNextScanStartsAtRecordOne) {
    struct Case {
        const char* answer;
        Names shown;
    };
    // MORE is asked after the last match too, so two records shown mean two replies. The "N" case
    // follows a scan stopped at INFLUENZA and must find that record again.
    const Case cases[] = {
        {"n", {"INFLUENZA"}},
        {"N", {"INFLUENZA"}},
        {"Y", {"INFLUENZA", "PNEUMONIA"}},
        {"Q", {"INFLUENZA", "PNEUMONIA"}},
        {"\r", {"INFLUENZA", "PNEUMONIA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        machine.port.ClearSent();
        Diagnose("FEVER", "COUGH", std::vector<std::string>(c.shown.size(), c.answer));
        EXPECT_EQ(ShownNames(), c.shown);
        EXPECT_EQ(TimesSent("MORE : ["), static_cast<int>(c.shown.size()));
    }
}

TEST_F(DiagnosisTest, EntryScreenAndPrompts) {
    WriteBytes("");
    Diagnose("fever", "cough", {});
    const auto& screen = Screen();
    EXPECT_EQ(CentredOn(2, 18), "Diagnosing Illness");
    // Eighteen characters centred in 80 columns start at (80 - 18) / 2 = 31, the heading's first
    // letter.
    EXPECT_EQ(screen.At(2, 31).attribute, 0x74);  // red on light grey
    EXPECT_EQ(text::TrimRight(Row(5)),
              "Here you will be asked to enter 2 symptoms and Salvia will");
    EXPECT_EQ(text::TrimRight(Row(6)),
              "attempt to match your 2 symptoms with the illnesses in the database.");
    EXPECT_EQ(text::TrimRight(Row(7)),
              "While case is not important please be aware that Spelling is!");
    EXPECT_EQ(text::TrimRight(Row(9)), "Enter Symptom #1 : fever");
    EXPECT_EQ(text::TrimRight(Row(10)), "Enter Symptom #2 : cough");
    // Nothing matches in an empty file and only the pause follows.
    EXPECT_EQ(TimesSent("Press ("), 1);
    EXPECT_TRUE(ShownNames().empty());
}

TEST_F(DiagnosisTest, AnEmptySymptomReturnsWithoutOpeningTheFile) {
    std::filesystem::remove(RecordPath());
    // The first script leaves symptom one empty, the second leaves symptom two empty.
    for (const std::string script : {"\r", "fever\r\r"}) {
        SCOPED_TRACE(script);
        machine.port.ClearSent();
        Type(script);
        ASSERT_FALSE(Ends([&] { salvia.Diagnose(); }));
        // Also proves that the missing file was not created.
        EXPECT_FALSE(std::filesystem::exists(RecordPath()));
        EXPECT_EQ(TimesSent("Press ("), 0);
    }
}

}  // namespace
