#include "platform/charset_port.h"

namespace platform {
namespace {

constexpr char kUnknown = '?';

}  // namespace

void CharsetPort::SendString(std::string_view bytes) {
    if (charset_ == Charset::kCp437) return inner_.SendString(bytes);
    // Text that is all ASCII is its own UTF-8.
    if (AsciiRunEnd(bytes, 0) == bytes.size()) return inner_.SendString(bytes);
    inner_.SendString(Cp437ToUtf8(bytes));
}

void CharsetPort::Finish(char32_t character) {
    const std::optional<std::uint8_t> byte = UnicodeToCp437(character);
    const bool usable = byte && *byte >= 0x20 && *byte != 0x7F;
    Give(usable ? static_cast<char>(*byte) : kUnknown);
}

// Runs of ASCII go to the door whole; the decoder sees the rest.
void CharsetPort::Take(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (pending_ == 0) {
            const std::size_t end = AsciiRunEnd(bytes, at);
            Give(bytes.substr(at, end - at));
            if (end == bytes.size()) return;
            at = end;
        }
        TakeByte(static_cast<std::uint8_t>(bytes[at++]));
    }
}

// UTF-8 (RFC 3629): overlong forms, surrogates and values past U+10FFFF are malformed. A
// sequence cut short by a byte that cannot continue it gives "?", and that byte starts anew.
void CharsetPort::TakeByte(std::uint8_t byte) {
    if (pending_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            partial_ = (partial_ << 6) | (byte & 0x3F);
            if (--pending_ > 0) return;
            const bool malformed = partial_ < least_ || partial_ > 0x10FFFF ||
                                   (partial_ >= 0xD800 && partial_ <= 0xDFFF);
            if (malformed) {
                Give(kUnknown);
            } else {
                Finish(partial_);
            }
            return;
        }
        pending_ = 0;
        Give(kUnknown);
    }
    if (byte < 0x80) {
        Give(static_cast<char>(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        pending_ = 1;
        partial_ = byte & 0x1F;
        least_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        partial_ = byte & 0x0F;
        least_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        partial_ = byte & 0x07;
        least_ = 0x10000;
    } else {
        Give(kUnknown);  // a stray continuation byte, C0, C1 or F5 and up
    }
}

void CharsetPort::FlushReceive() {
    DropReceived();
    pending_ = 0;
    inner_.FlushReceive();
}

}  // namespace platform
