// The illness source text reader on any input: it never fails but by reporting problems,
// and whatever it reads, written out again, reads back as the same records. The same input
// taken as the bytes of a record must also survive writing out and reading back.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/illness_text.h"

namespace {

std::vector<formats::MedicalRecord> ReadBack(std::string_view text) {
    std::vector<formats::MedicalRecord> records;
    const auto errors = formats::ParseIllnessText(
        text, [&](const formats::MedicalRecord& record) { records.push_back(record); });
    if (!errors.empty()) std::abort();
    return records;
}

bool Same(const std::vector<formats::MedicalRecord>& a,
          const std::vector<formats::MedicalRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (formats::RecordBytes(a[i]) != formats::RecordBytes(b[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::vector<formats::MedicalRecord> records;
    const auto errors = formats::ParseIllnessText(
        input, [&](const formats::MedicalRecord& record) { records.push_back(record); });
    if (errors.empty()) {
        std::string text;
        for (const auto& record : records)
            text += formats::FormatIllness(record);
        if (!Same(ReadBack(text), records)) std::abort();
    } else if (errors.size() > 100) {
        std::abort();
    }

    const formats::MedicalRecord record = formats::RecordFromBytes(input);
    if (!Same(ReadBack(formats::FormatIllness(record)), {record})) std::abort();
    return 0;
}
