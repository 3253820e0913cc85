// FTN addresses as text: each number read digit by digit and bounded, no locale involved.
#include "ftn/address.h"

#include <cstdio>

namespace ftn {

namespace {

// Reads a number of 1 to 5 digits at text[at] up to 65535; at moves past it.
bool read_number(std::string_view text, std::size_t& at, std::uint16_t& out) {
    // The bound is tested after each digit, so value never passes 655359 and cannot overflow.
    // Leading zeros count towards the five digits: "00001" is read as 1, while "000001" is
    // refused.
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
        if (++digits > 5 || value > 0xFFFF) return false;
        ++at;
    }
    if (digits == 0) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

// Moves at only on a match, so the number that follows is read from just after the separator.
bool expect(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

}  // namespace

bool parse_address(std::string_view text, Address& out) {
    const std::size_t domain = text.find('@');
    if (domain != std::string_view::npos) {
        // An "@" with nothing after it is refused; otherwise the domain is cut off unchecked.
        if (domain + 1 >= text.size()) return false;
        text = text.substr(0, domain);
    }
    // Filled apart from out, so a failure halfway leaves the caller's address untouched.
    Address a;
    std::size_t at = 0;
    if (!read_number(text, at, a.zone) || !expect(text, at, ':') || !read_number(text, at, a.net) ||
        !expect(text, at, '/') || !read_number(text, at, a.node))
        return false;
    // Once a dot is there, digits must follow: "1:2/3." fails.
    if (at < text.size() && (!expect(text, at, '.') || !read_number(text, at, a.point)))
        return false;
    if (at != text.size() || a.zone == 0) return false;
    out = a;
    return true;
}

std::size_t format_address(const Address& a, char* out, std::size_t cap) {
    if (cap == 0) return 0;
    const int n = a.point != 0
                      ? std::snprintf(out, cap, "%u:%u/%u.%u", a.zone, a.net, a.node, a.point)
                      : std::snprintf(out, cap, "%u:%u/%u", a.zone, a.net, a.node);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // snprintf returns the length it wanted, so a cut text reports the cap - 1 characters really
    // stored.
    return static_cast<std::size_t>(n) < cap ? static_cast<std::size_t>(n) : cap - 1;
}

}  // namespace ftn
