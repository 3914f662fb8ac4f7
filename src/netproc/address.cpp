/*
 * Converts addresses between numbers and text, with one lenient reader and one strict one.
 * ReadSettingsAddress passes its four texts to ReadAddressPart, which checks the form and leaves
 * the value to ReadNumber. Failure travels up as an empty optional and becomes a RunError at the
 * top, where the source and line are known.
 */
#include "netproc/address.h"

#include <limits>

#include "netproc/run_error.h"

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

// The point is written even when it is 0, and leading zeros stay: "2", "280", "05", "0" give
// "2:280/05.0".
std::string DestinationText(const Destination& destination) {
    const auto& t = destination.text;
    return t[0] + ":" + t[1] + "/" + t[2] + "." + t[3];
}

std::optional<std::int16_t> ReadNumber(std::string_view text) {
    // "12abc" gives 12, while "abc" and a lone "-" give 0.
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

std::optional<std::int16_t> ReadAddressPart(std::string_view text, std::size_t part) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank text must stop here: ReadNumber would make it 0, a valid node or point, and text[0]
    // below needs a character.
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    // ReadNumber stops at the first non-digit, so "12x" would pass as 12 without this loop.
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    const auto value = ReadNumber(text);
    // "0" fails for a zone but passes for a node; "-1" fails for all four parts. part must be 0 to
    // 3.
    if (!value || *value < kAddressParts[part].lowest) return std::nullopt;
    return value;
}

Address ReadSettingsAddress(const std::array<std::string, 4>& texts, std::string_view source,
                            std::size_t firstLine) {
    Address address;
    // Same order as texts and kAddressParts, since one index serves all three.
    std::int16_t* numbers[] = {&address.zone, &address.net, &address.node, &address.point};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto number = ReadAddressPart(texts[i], i);
        if (!number) {
            throw RunError("line " + std::to_string(firstLine + i) + " of " + std::string(source) +
                           ": the " + kAddressParts[i].name + " \"" + texts[i] +
                           "\" is no number in " + std::to_string(kAddressParts[i].lowest) +
                           "..32767");
        }
        *numbers[i] = *number;
    }
    return address;
}

}  // namespace tansy
