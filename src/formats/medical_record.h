#pragma once
// One illness of the medical record file "salvia.dat": 2770 bytes of fixed-width code page
// 437 text, blank-padded, with no length bytes and no terminators.
//
//   offset  length  field
//        0      50  illnessName
//       50     960  definition      12 lines of 80
//     1010     160  bodyParts        2 lines of 80
//     1170      80  riskGroup        sex / age of high risk
//     1250     800  symptoms        10 lines of 80, one symptom per line
//     2050      80  cause
//     2130     640  prevention       8 lines of 80 (prevention and miscellaneous notes)

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace formats {

inline constexpr std::size_t kRecordLength = 2770;
inline constexpr std::size_t kNameLength = 50;
inline constexpr std::size_t kLineLength = 80;

using RecordLine = std::array<char, kLineLength>;

struct MedicalRecord {
    std::array<char, kNameLength> illnessName;
    std::array<RecordLine, 12> definition;
    std::array<RecordLine, 2> bodyParts;
    RecordLine riskGroup;
    std::array<RecordLine, 10> symptoms;
    RecordLine cause;
    std::array<RecordLine, 8> prevention;

    // A record of blanks only.
    static MedicalRecord Blank();
};

static_assert(sizeof(MedicalRecord) == kRecordLength, "the record is 2770 bytes, no padding");

// Byte offsets of the fields within a record.
inline constexpr std::size_t kDefinitionOffset = 50;
inline constexpr std::size_t kBodyPartsOffset = 1010;
inline constexpr std::size_t kRiskGroupOffset = 1170;
inline constexpr std::size_t kSymptomsOffset = 1250;
inline constexpr std::size_t kCauseOffset = 2050;
inline constexpr std::size_t kPreventionOffset = 2130;

// The record's 2770 bytes as they stand in the file.
std::string_view RecordBytes(const MedicalRecord& record);
std::span<char, kRecordLength> MutableRecordBytes(MedicalRecord& record);

// The record held by bytes, the bytes of one record of the file: missing bytes at the end
// read as blanks, bytes beyond the record are ignored.
MedicalRecord RecordFromBytes(std::string_view bytes);

// Folds a-z to A-Z in every field, as the record editor stores them.
void UpperInPlace(MedicalRecord& record);

// A field's bytes as text (every blank kept).
template <std::size_t N>
std::string_view View(const std::array<char, N>& field) {
    return std::string_view(field.data(), N);
}

// Stores text in a field: cut at its width, padded with blanks.
template <std::size_t N>
void Store(std::array<char, N>& field, std::string_view text) {
    field.fill(' ');
    text.copy(field.data(), N);
}

}  // namespace formats
