// FTN node addresses, zone:net/node with an optional .point (and an @domain that is read and
// left out): read from text and written back as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ftn {

struct Address {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;

    friend bool operator==(const Address&, const Address&) = default;
};

// The longest text format_address writes: "65535:65535/65535.65535" and its NUL.
constexpr std::size_t ADDRESS_TEXT = 24;

// Reads "zone:net/node", "zone:net/node.point" or either with "@domain" after it; every
// number 0 to 65535, zone at least 1. False (out unchanged) for anything else.
bool parse_address(std::string_view text, Address& out);

// "zone:net/node", with ".point" only for a point. Returns the length; out is always
// terminated (cap >= ADDRESS_TEXT never cuts).
std::size_t format_address(const Address& a, char* out, std::size_t cap);

}  // namespace ftn
