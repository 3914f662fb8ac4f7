/*
 * Reads and writes fixed-position fields in a binary record held as a string of bytes. Numbers go
 * through GetUnsigned and PutUnsigned, which fix the byte order, while the typed functions around
 * them add the sign and the range. Reading past the end yields empty or zero data, but writing
 * there throws, so a writer first brings its record to full length with Sized.
 */
#include "dropfiles/internal/binary_record.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "text/trim.h"

namespace dropfiles::internal {
namespace {

// Values outside the type stop at its nearest limit instead of wrapping: 70000 written as an Int16
// becomes 32767, not 4464.
template <typename Int>
long long Clamp(long long value) {
    return std::clamp<long long>(value, std::numeric_limits<Int>::min(),
                                 std::numeric_limits<Int>::max());
}

// Little-endian, low byte first.
std::uint32_t GetUnsigned(std::string_view record, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    const std::string_view bytes = Field(record, offset, width);
    // Goes from the last byte to the first: 34 12 (hex) gives 0x12, then 0x1234. In a field cut
    // short by the record's end the missing high bytes count as zero.
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    }
    return value;
}

void PutUnsigned(std::string& record, std::size_t offset, std::size_t width, std::uint32_t value) {
    for (std::size_t i = 0; i < width; ++i) {
        // at() throws beyond the record, but the bytes before that point have already been
        // changed.
        record.at(offset + i) = static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

}  // namespace

std::string_view Field(std::string_view record, std::size_t offset, std::size_t width) {
    // substr throws when offset is past the end, so a short record needs this test to read as
    // empty.
    if (offset >= record.size()) return {};
    return record.substr(offset, width);
}

std::uint8_t GetByte(std::string_view record, std::size_t offset) {
    return static_cast<std::uint8_t>(GetUnsigned(record, offset, 1));
}

std::int16_t GetInt16(std::string_view record, std::size_t offset) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(GetUnsigned(record, offset, 2)));
}

std::int32_t GetInt32(std::string_view record, std::size_t offset) {
    return static_cast<std::int32_t>(GetUnsigned(record, offset, 4));
}

std::string NulsToBlanks(std::string_view field) {
    std::string out(field);
    std::replace(out.begin(), out.end(), '\0', ' ');
    return out;
}

void PutText(std::string& record, std::size_t offset, std::size_t width, std::string_view text) {
    // replace would clip the old range at the record's end yet insert the whole padded text,
    // making the record longer and breaking its fixed size.
    if (offset + width > record.size()) throw std::out_of_range("text field beyond the record");
    record.replace(offset, width, text::PadRight(text, width));
}

void PutByte(std::string& record, std::size_t offset, long long value) {
    PutUnsigned(record, offset, 1, static_cast<std::uint32_t>(Clamp<std::uint8_t>(value)));
}

void PutInt16(std::string& record, std::size_t offset, long long value) {
    // The casts keep the two's complement pattern: -2 becomes 0xFFFE and is stored as FE FF.
    PutUnsigned(record, offset, 2,
                static_cast<std::uint16_t>(static_cast<std::int16_t>(Clamp<std::int16_t>(value))));
}

void PutUInt16(std::string& record, std::size_t offset, long long value) {
    PutUnsigned(record, offset, 2, static_cast<std::uint32_t>(Clamp<std::uint16_t>(value)));
}

void PutInt32(std::string& record, std::size_t offset, long long value) {
    PutUnsigned(record, offset, 4,
                static_cast<std::uint32_t>(static_cast<std::int32_t>(Clamp<std::int32_t>(value))));
}

std::string Sized(std::string_view kept, std::size_t size) {
    std::string record(kept.substr(0, size));
    record.resize(size, '\0');
    return record;
}

}  // namespace dropfiles::internal
