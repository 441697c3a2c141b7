#include "app/cloud/customer_login_link.hpp"

#include "app/cloud/secure_random.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/parse_query.hpp>

#include <algorithm>
#include <cctype>

namespace tarvik {

namespace {
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}
}  // namespace

std::optional<CustomerLoginLink> CustomerLoginLink::parse(std::string_view uri,
                                                          const std::optional<std::string>& webHost) {
  auto parsed = boost::urls::parse_uri(uri);
  if (!parsed || parsed->has_userinfo() || parsed->has_query() || !parsed->has_fragment()) return std::nullopt;
  const auto scheme = lower(parsed->scheme());
  const auto host = lower(parsed->host());
  const std::string path = parsed->path();
  bool form = false;
  if (scheme == "https") {
    form = webHost && host == lower(*webHost) && (!parsed->has_port() || parsed->port() == "443") &&
           path == "/desktop/auth/email";
  } else if (scheme == "tarvik") {
    form = host == "desktop" && !parsed->has_port() && path == "/auth/email";
  }
  if (!form) return std::nullopt;
  auto query = boost::urls::parse_query(parsed->encoded_fragment());
  if (!query) return std::nullopt;
  std::optional<std::string> token, state;
  for (auto it = query->begin(); it != query->end(); ++it) {
    const auto param = *it;
    const std::string key = param.key.decode();
    const std::string value = param.has_value ? param.value.decode() : std::string();
    if (key == "token" && !token) token = value;
    if (key == "state" && !state) state = value;
  }
  if (!token || !state || !isLoginSecretShape(*token) || !isLoginSecretShape(*state)) return std::nullopt;
  return CustomerLoginLink{*token, *state};
}

std::optional<std::string> loginLinkWebHost(const std::optional<std::string>& webOrigin) {
  if (!webOrigin) return std::nullopt;
  auto parsed = boost::urls::parse_uri(*webOrigin);
  if (!parsed || lower(parsed->scheme()) != "https") return std::nullopt;
  return std::string(parsed->host());
}

}  // namespace tarvik
