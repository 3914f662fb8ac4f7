/*
 * Treats a medical record as one run of bytes, which works because the struct has no padding and
 * can be copied bytewise.
 */
#include "formats/medical_record.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "text/casing.h"

namespace formats {

static_assert(std::is_trivially_copyable_v<MedicalRecord>, "records are copied as bytes");

MedicalRecord MedicalRecord::Blank() {
    MedicalRecord record;
    std::memset(&record, ' ', sizeof record);
    return record;
}

std::string_view RecordBytes(const MedicalRecord& record) {
    return std::string_view(reinterpret_cast<const char*>(&record), kRecordLength);
}

std::span<char, kRecordLength> MutableRecordBytes(MedicalRecord& record) {
    return std::span<char, kRecordLength>(reinterpret_cast<char*>(&record), kRecordLength);
}

MedicalRecord RecordFromBytes(std::string_view bytes) {
    MedicalRecord record = MedicalRecord::Blank();
    const std::size_t length = std::min(bytes.size(), kRecordLength);
    // An empty view may hold a null pointer, which memcpy must not be given even for a length of
    // 0.
    if (length > 0) std::memcpy(&record, bytes.data(), length);
    return record;
}

// Folds the whole record in one pass, as every byte of it belongs to a text field.
void UpperInPlace(MedicalRecord& record) {
    text::UpperInPlace(MutableRecordBytes(record));
}

}  // namespace formats
