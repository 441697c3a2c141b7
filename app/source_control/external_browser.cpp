#include "app/source_control/external_browser.hpp"

#include "app/toolchain/process_launcher.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <stdexcept>

namespace tarvik {

awaitable<void> openInBrowser(ProcessLauncher& launcher, std::string uri) {
  const bool plain = std::none_of(uri.begin(), uri.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
  const auto parsed = boost::urls::parse_uri(uri);
  if (!plain || !parsed || parsed->scheme() != "https" || !parsed->has_authority() || parsed->encoded_host().empty()) {
    throw std::invalid_argument("uri: only https addresses are opened");
  }
  ProcessLaunchRequest request;
  request.executable = "xdg-open";
  request.profile = SandboxProfile::humanTerminal;
  request.arguments = {uri};
  ProcessRunResult result;
  try {
    result = co_await launcher.run(std::move(request));
  } catch (const std::exception&) {
    throw std::runtime_error("Open failed");
  }
  if (result.exitCode != 0) throw std::runtime_error("Open failed");
}

}  // namespace tarvik
