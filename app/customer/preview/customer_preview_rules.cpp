#include "app/customer/preview/customer_preview_rules.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace tarvik {

bool customerPreviewAddressAllowed(std::string_view address) {
  const auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return false;
  const boost::urls::url_view& url = *parsed;
  if (url.has_userinfo() || !url.has_authority() || url.encoded_host().empty()) return false;
  // After an authority the path starts with "/". The parser accepts "127.0.0.1.example.com"
  // as the address 127.0.0.1 followed by the path ".example.com", where a browser goes to
  // the named host.
  if (!url.encoded_path().empty() && url.encoded_path().front() != '/') return false;
  std::string scheme = url.scheme();
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char ch) { return std::tolower(ch); });
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  switch (url.host_type()) {
    case boost::urls::host_type::ipv4:
      return url.host_ipv4_address().is_loopback();
    case boost::urls::host_type::ipv6:
      return url.host_ipv6_address().is_loopback();
    case boost::urls::host_type::name: {
      std::string host = url.host();
      std::transform(host.begin(), host.end(), host.begin(), [](unsigned char ch) { return std::tolower(ch); });
      return host == "localhost";
    }
    default:
      return false;
  }
}

int customerPreviewReloadToken(std::string_view revisionId) {
  // FNV-1a: the same in every run, unlike std::hash.
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : revisionId) {
    h ^= ch;
    h *= 16777619u;
  }
  return static_cast<int>(h & 0x7FFFFFFFu);
}

}  // namespace tarvik
