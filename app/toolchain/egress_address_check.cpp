#include "app/toolchain/egress_address_check.hpp"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace tarvik {
namespace {

bool isNumericLabel(std::string_view label) {
  if (label.empty()) return false;
  if (std::all_of(label.begin(), label.end(), [](unsigned char c) { return std::isdigit(c); })) return true;
  if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
    return std::all_of(label.begin() + 2, label.end(), [](unsigned char c) { return std::isxdigit(c); });
  }
  return false;
}

std::optional<std::string> ipv4Range(std::span<const std::uint8_t> b) {
  const auto a = b[0], s = b[1], c = b[2];
  if (a == 0) return "this-network";
  if (a == 10) return "private";
  if (a == 100 && s >= 64 && s <= 127) return "shared-address-space";
  if (a == 127) return "loopback";
  if (a == 169 && s == 254) return "link-local";
  if (a == 172 && s >= 16 && s <= 31) return "private";
  if (a == 192 && s == 0 && c == 0) return "ietf-protocol-assignment";
  if (a == 192 && s == 0 && c == 2) return "documentation";
  if (a == 192 && s == 88 && c == 99) return "reserved";
  if (a == 192 && s == 168) return "private";
  // Network interconnect device benchmarking, 198.18.0.0/15: not globally reachable.
  if (a == 198 && (s == 18 || s == 19)) return "benchmarking";
  if ((a == 198 && s == 51 && c == 100) || (a == 203 && s == 0 && c == 113)) return "documentation";
  if (a == 168 && s == 63 && c == 129 && b[3] == 16) return "cloud-metadata";
  if (a >= 224) return "multicast-or-reserved";
  return std::nullopt;
}

bool zeros(std::span<const std::uint8_t> b, std::size_t from, std::size_t to) {
  return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to + 1),
                     [](std::uint8_t x) { return x == 0; });
}

std::optional<std::string> ipv6Range(std::span<const std::uint8_t> b) {
  if (zeros(b, 0, 14) && b[15] == 0) return "unspecified";
  if (zeros(b, 0, 14) && b[15] == 1) return "loopback";
  if (zeros(b, 0, 9) && b[10] == 0xff && b[11] == 0xff) return "ipv4-mapped";
  if (zeros(b, 0, 7) && b[8] == 0xff && b[9] == 0xff && b[10] == 0 && b[11] == 0) return "ipv4-translated";
  if (zeros(b, 0, 11)) return "ipv4-compatible";
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b) {
    if (zeros(b, 4, 11)) {
      auto embedded = ipv4Range(b.subspan(12, 4));
      if (!embedded) return std::nullopt;
      return "nat64:" + *embedded;
    }
    if (b[4] == 0x00 && b[5] == 0x01) return "nat64-local";
  }
  if (b[0] == 0x01 && b[1] == 0x00 && zeros(b, 2, 7)) return "discard-only";
  // Dummy IPv6 prefix, 100:0:0:1::/64.
  if (b[0] == 0x01 && b[1] == 0x00 && zeros(b, 2, 5) && b[6] == 0x00 && b[7] == 0x01) return "dummy-prefix";
  if (b[0] == 0x20 && b[1] == 0x01) {
    if (b[2] == 0x00 && b[3] == 0x00) return "teredo";
    // The rest of 2001::/23 (IETF protocol assignments) is not globally reachable, apart
    // from the blocks marked so: 2001:1::1-3, 2001:3::/32, 2001:4:112::/48,
    // 2001:20::/28 and 2001:30::/28.
    if (b[2] <= 0x01) {
      const bool globalAnycast = b[2] == 0x00 && b[3] == 0x01 && zeros(b, 4, 14) && b[15] >= 1 && b[15] <= 3;
      const bool amt = b[2] == 0x00 && b[3] == 0x03;
      const bool as112 = b[2] == 0x00 && b[3] == 0x04 && b[4] == 0x01 && b[5] == 0x12;
      const bool orchid2 = b[2] == 0x00 && (b[3] & 0xf0) == 0x20;
      const bool drone = b[2] == 0x00 && (b[3] & 0xf0) == 0x30;
      if (!(globalAnycast || amt || as112 || orchid2 || drone)) {
        if (b[2] == 0x00 && b[3] == 0x02 && b[4] == 0x00 && b[5] == 0x00) return "benchmarking";
        return "ietf-protocol-assignment";
      }
    }
  }
  if ((b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) || (b[0] == 0x3f && b[1] == 0xff && (b[2] & 0xf0) == 0)) {
    return "documentation";
  }
  if (b[0] == 0x20 && b[1] == 0x02) return "6to4";
  // Segment-routing SIDs, 5f00::/16.
  if (b[0] == 0x5f && b[1] == 0x00) return "srv6-sid";
  if (b[0] == 0xfc || b[0] == 0xfd) return "unique-local";
  if (b[0] == 0xfe && b[1] >= 0x80 && b[1] <= 0xbf) return "link-local";
  if (b[0] == 0xfe && b[1] >= 0xc0) return "site-local";
  if (b[0] == 0xff) return "multicast";
  return std::nullopt;
}

}  // namespace

bool EgressAddressCheck::isIpLiteral(std::string_view host) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = host.find_first_not_of(blanks);
  if (first == std::string_view::npos) return false;
  host = host.substr(first, host.find_last_not_of(blanks) - first + 1);
  if (host.starts_with('[') || host.find(':') != std::string_view::npos) return true;
  boost::system::error_code ec;
  boost::asio::ip::make_address(std::string(host), ec);
  if (!ec) return true;
  if (host.ends_with('.')) host.remove_suffix(1);
  const auto dot = host.rfind('.');
  return isNumericLabel(dot == std::string_view::npos ? host : host.substr(dot + 1));
}

std::optional<std::string> EgressAddressCheck::nonPublicRange(std::span<const std::uint8_t> address) {
  if (address.size() == 4) return ipv4Range(address);
  if (address.size() == 16) return ipv6Range(address);
  return "unknown-address-family";
}

}  // namespace tarvik
