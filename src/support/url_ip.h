#pragma once
// IPv4 and IPv6 host addresses as the WHATWG URL standard parses and writes them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lyrafold {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last dot-separated label (ignoring one trailing dot) is a number, which makes
// the whole host an IPv4 address (or a failure).
bool ends_in_a_number(std::string_view host);

// Every number form: decimal, octal with a leading 0, hex with 0x, one to four parts.
std::optional<std::uint32_t> parse_ipv4(std::string_view host);
std::string serialize_ipv4(std::uint32_t address);

// The text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view text);
// Lower-case hex, the first longest run of two or more zero pieces compressed; no brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace lyrafold
