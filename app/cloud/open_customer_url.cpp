#include "app/cloud/open_customer_url.hpp"

#include "app/toolchain/process_launcher.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace tarvik {

namespace {

bool openUrlIsLoopbackHost(const boost::urls::url_view& url) {
  switch (url.host_type()) {
    case boost::urls::host_type::ipv4:
      return url.host_ipv4_address().is_loopback();
    case boost::urls::host_type::ipv6:
      return url.host_ipv6_address().is_loopback();
    case boost::urls::host_type::name:
      return url.encoded_host() == "localhost";
    default:
      return false;
  }
}

}  // namespace

bool isOpenableCustomerUrl(const std::string& uri) {
  const bool plain = std::none_of(uri.begin(), uri.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
  if (!plain) return false;
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return false;
  const auto scheme = parsed->scheme_id();
  if (scheme == boost::urls::scheme::https) return parsed->has_authority() && !parsed->encoded_host().empty();
  if (scheme == boost::urls::scheme::http) return parsed->has_authority() && openUrlIsLoopbackHost(*parsed);
  // "mailto:" alone opens the mail application; nothing but a path may follow.
  return parsed->scheme() == "mailto" && !parsed->has_authority();
}

awaitable<bool> openCustomerUrl(ProcessLauncher& launcher, std::string uri) {
  if (!isOpenableCustomerUrl(uri)) co_return false;
  ProcessLaunchRequest request;
  request.executable = "xdg-open";
  request.profile = SandboxProfile::humanTerminal;
  request.arguments = {std::move(uri)};
  const ProcessRunResult result = co_await launcher.run(std::move(request));
  co_return result.exitCode == 0;
}

}  // namespace tarvik
