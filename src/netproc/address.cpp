#include "netproc/address.h"

#include <limits>

namespace tansy {

std::string NodeText(const Address& address) {
    return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
           std::to_string(address.node);
}

std::string FullText(const Address& address) {
    std::string text = NodeText(address);
    if (address.point != 0) text += "." + std::to_string(address.point);
    return text;
}

std::string DestinationText(const Destination& destination) {
    const auto& t = destination.text;
    return t[0] + ":" + t[1] + "/" + t[2] + "." + t[3];
}

std::optional<std::int16_t> ReadNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Past the range there is no need to read on, and no risk of overflowing.
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace tansy
