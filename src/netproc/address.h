#pragma once
// FidoNet addresses as the run reads them from MAIL.CFG, node.dat and query files.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tansy {

struct Address {
    std::int16_t zone = 0;
    std::int16_t net = 0;
    std::int16_t node = 0;
    std::int16_t point = 0;
    // Compared as numbers, part by part: zone, net, node, point.
    auto operator<=>(const Address&) const = default;
};

// "zone:net/node", the form of the INTL line.
std::string NodeText(const Address& address);

// "zone:net/node", with ".point" when the point is not 0: the form of the MSGID line.
std::string FullText(const Address& address);

// A board to send to: its address and the four texts it was read from, which the console
// shows as written.
struct Destination {
    Address address;
    std::array<std::string, 4> text;  // zone, net, node, point
};

// "zone:net/node.point" from the texts as written.
std::string DestinationText(const Destination& destination);

// A decimal number read from text: leading blanks skipped, an optional sign, the digits up
// to the first character that is not one; no number at all gives 0. Nothing when the value
// lies outside -32768..32767.
std::optional<std::int16_t> ReadNumber(std::string_view text);

// The four parts of an address and their ranges: zone and net 1..32767, node and point
// 0..32767.
struct AddressPart {
    const char* name;
    int lowest;
};
inline constexpr AddressPart kAddressParts[4] = {
    {"zone", 1}, {"net", 1}, {"node", 0}, {"point", 0}};

// Part part (0-3) of an address as the board's own settings must give it: a decimal number
// and nothing else (blanks around it allowed), in the part's range. Nothing otherwise.
std::optional<std::int16_t> ReadAddressPart(std::string_view text, std::size_t part);

// The four parts from their texts, as the board's own settings must give them; source and
// the first line's number name the place in an error. Throws RunError naming the first part
// that is no number in its range.
Address ReadSettingsAddress(const std::array<std::string, 4>& texts, std::string_view source,
                            std::size_t firstLine);

}  // namespace tansy
