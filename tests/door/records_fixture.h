#pragma once
// The door on fakes with a record file of its own: records built from a few texts, written
// as "salvia.dat" in the door's directory, and the names of the records the caller was shown.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "door/salvia_fixture.h"
#include "formats/medical_record.h"
#include "text/trim.h"

namespace fakes {

// The texts of a record that a test cares about; every other line is blank.
struct Illness {
    std::string name;
    std::vector<std::string> definition;
    std::vector<std::string> symptoms;
};

inline formats::MedicalRecord MakeRecord(const Illness& illness) {
    formats::MedicalRecord record = formats::MedicalRecord::Blank();
    formats::Store(record.illnessName, illness.name);
    for (std::size_t i = 0; i < illness.definition.size(); ++i) {
        formats::Store(record.definition.at(i), illness.definition[i]);
    }
    for (std::size_t i = 0; i < illness.symptoms.size(); ++i) {
        formats::Store(record.symptoms.at(i), illness.symptoms[i]);
    }
    return record;
}

// The keys that pass a record's two pages.
inline constexpr const char* kPageKeys = "xx";

class RecordsTest : public SalviaTest {
  protected:
    std::filesystem::path RecordPath() const { return machine.directory.Path() / "salvia.dat"; }

    void WriteBytes(const std::string& bytes) { machine.directory.Write("salvia.dat", bytes); }

    void WriteRecords(const std::vector<Illness>& illnesses) {
        std::string bytes;
        for (const Illness& illness : illnesses) {
            bytes += formats::RecordBytes(MakeRecord(illness));
        }
        WriteBytes(bytes);
    }

    // The name on each Page One sent to the caller, in order, without its trailing blanks.
    std::vector<std::string> ShownNames() const {
        static const std::regex kEscape("\x1b\\[[0-9;]*[A-Za-z]");
        constexpr std::string_view kLabel = "Illness: ";
        std::vector<std::string> names;
        const std::string& sent = Sent();
        for (auto at = sent.find(kLabel); at != std::string::npos; at = sent.find(kLabel, at + 1)) {
            const auto begin = at + kLabel.size();
            const std::string row = sent.substr(begin, sent.find("\r\n", begin) - begin);
            names.emplace_back(text::TrimRight(std::regex_replace(row, kEscape, "")));
        }
        return names;
    }

    // The text centred on a row of the local screen, as Display centres it.
    std::string CentredOn(int row, std::size_t length) {
        return Row(row).substr((80 - length) / 2 - 1, length);
    }

    // How often text was sent to the caller.
    int TimesSent(std::string_view text) const {
        int times = 0;
        for (auto at = Sent().find(text); at != std::string::npos; at = Sent().find(text, at + 1)) {
            ++times;
        }
        return times;
    }
};

}  // namespace fakes
