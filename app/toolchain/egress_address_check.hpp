#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik {

/// Which hosts and addresses the egress proxy must never reach directly.
struct EgressAddressCheck {
  /// True for anything that names an address rather than a host: a bracketed or bare
  /// IPv6 text, anything with ":", a dotted quad, or a name whose last label (after one
  /// trailing ".") is a decimal or "0x" number, which resolvers read as IPv4.
  static bool isIpLiteral(std::string_view host);

  /// The label of the special-purpose range that the address (4 bytes IPv4, 16 bytes
  /// IPv6, network order) lies in when that range is not globally reachable; nothing for
  /// a public address; "unknown-address-family" for any other length.
  static std::optional<std::string> nonPublicRange(std::span<const std::uint8_t> address);
  static bool isNonPublic(std::span<const std::uint8_t> address) { return nonPublicRange(address).has_value(); }
};

}  // namespace tarvik
