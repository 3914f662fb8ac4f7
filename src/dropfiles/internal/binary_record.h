#pragma once
// Fields of the PCBoard binary records: little-endian integers and blank-padded text at fixed
// offsets. Reading never goes past the record (a field beyond its end reads as zero bytes);
// a value that does not fit its field is stored as the field's nearest limit, never wrapped.

#include <cstdint>
#include <string>
#include <string_view>

namespace dropfiles::internal {

// The width bytes at offset (fewer when the record ends sooner).
std::string_view Field(std::string_view record, std::size_t offset, std::size_t width);

std::uint8_t GetByte(std::string_view record, std::size_t offset);
std::int16_t GetInt16(std::string_view record, std::size_t offset);
std::int32_t GetInt32(std::string_view record, std::size_t offset);

// A text field with every NUL turned into a blank (the alias and name fields of USERS.SYS).
std::string NulsToBlanks(std::string_view field);

// Stores into record, which must be long enough for the field.
void PutText(std::string& record, std::size_t offset, std::size_t width, std::string_view text);
void PutByte(std::string& record, std::size_t offset, long long value);    // 0..255
void PutInt16(std::string& record, std::size_t offset, long long value);   // -32768..32767
void PutUInt16(std::string& record, std::size_t offset, long long value);  // 0..65535
void PutInt32(std::string& record, std::size_t offset, long long value);

// The kept record at exactly size bytes (NUL bytes added to a short one).
std::string Sized(std::string_view kept, std::size_t size);

}  // namespace dropfiles::internal
